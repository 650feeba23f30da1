/* Started by the tests through the registry tool's road: its exit status
   tells whether it was given a console window (11) or not (10). */
#include <windows.h>

int main(void) { return GetConsoleWindow() != NULL ? 11 : 10; }
