/*
 * Thin Win32 layer for the tray extension: opens the core library, looks up an export by name, and
 * calls a found address as a void(unsigned int, const char*) function.
 */
#include "coreext_c.h"

#include <windows.h>

typedef void (*tray_text_fn)(unsigned int tray, const char* text);

void* ov_open(const char* path) { return (void*)LoadLibraryA(path); }

void* ov_sym(void* module, const char* name) {
  return (void*)GetProcAddress((HMODULE)module, name);
}

void ov_set_tray_menu(void* fn, unsigned int tray, const char* menu) {
  ((tray_text_fn)fn)(tray, menu);
}

void ov_set_tray_image(void* fn, unsigned int tray, const char* path) {
  ((tray_text_fn)fn)(tray, path);
}
