// The floor of a second launch: a bare executable that connects to a port of
// 127.0.0.1, writes the line it is given, reads one byte and exits; status 0
// when the byte came. With "foreground" it first lets any process take the
// foreground, as a second launch must, which loads user32 (the larger part of
// a second launch's start under Wine).
//   instance_floor.exe PORT LINE [foreground]
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  if (argc == 4) {
    // Loaded only here, so that the bare floor does not load user32 at start.
    using allowFn = BOOL(WINAPI*)(DWORD);
    auto allow = reinterpret_cast<allowFn>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(L"user32.dll"), "AllowSetForegroundWindow")));
    if (!allow) return 3;
    allow(ASFW_ANY);
  }
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 3;
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return 3;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(std::atoi(argv[1])));
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 4;
  char line[4096];
  std::size_t n = std::strlen(argv[2]);
  if (n + 1 > sizeof line) return 2;
  std::memcpy(line, argv[2], n);
  line[n] = '\n';
  if (send(s, line, static_cast<int>(n + 1), 0) != static_cast<int>(n + 1)) return 5;
  char ack;
  int got = recv(s, &ack, 1, 0);
  closesocket(s);
  return got == 1 ? 0 : 6;
}
