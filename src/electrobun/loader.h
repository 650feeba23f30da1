#pragma once

/* The loader shim: opens the core library and looks its functions up. */

#ifdef __cplusplus
extern "C" {
#endif

/* LoadLibraryA with the path's bytes unchanged; NULL on failure. */
void* eb_dlopen(const char* path);
/* GetProcAddress; NULL when the name is not exported. */
void* eb_dlsym(void* handle, const char* name);
/* The system's text for the calling thread's last error, untrimmed; never NULL.
   Uses one static buffer: call it from one thread only. */
const char* eb_dlerror(void);

#ifdef __cplusplus
}
#endif
