#pragma once

/* The shell's own door to the two tray functions that the core binding does
   not resolve. C, so that the calls have exactly the core's C shapes. */

#ifdef __cplusplus
extern "C" {
#endif

/* LoadLibraryA on the path; null on failure. */
void* ov_open(const char* path);
/* GetProcAddress; null when the module has no such export. */
void* ov_sym(void* module, const char* name);
/* Call fn as void(unsigned int tray, const char* text). */
void ov_set_tray_menu(void* fn, unsigned int tray, const char* menu);
void ov_set_tray_image(void* fn, unsigned int tray, const char* path);

#ifdef __cplusplus
}
#endif
