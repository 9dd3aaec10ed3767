// SPDX-License-Identifier: MIT
#ifndef NOPLATFORMHEADERS_H
#define NOPLATFORMHEADERS_H

// Included after every header of the window, the command line and the core:
// none of them may bring in the system's socket or Windows headers, whose
// macros (interface, min, max, ERROR...) break code far from where they came
// in. Sockets belong in .cpp files, behind socketlayer.h. To find which
// header brought one in, compile the file that fails with -H.

#if defined(_WINDOWS_) || defined(_INC_WINDOWS)
#error "A header pulls in windows.h; keep it in a .cpp file"
#endif
#if defined(_WINSOCKAPI_) || defined(_WINSOCK2API_) || defined(_WS2TCPIP_H_)
#error                                                                                             \
    "A header pulls in winsock2.h or ws2tcpip.h; keep sockets behind socketlayer.h in a .cpp file"
#endif
#ifdef interface
#error "A header defines the macro interface (objbase.h, through windows.h)"
#endif

#if defined(_SYS_SOCKET_H) || defined(_SYS_SOCKET_H_) || defined(_NETINET_IN_H)                    \
    || defined(_NETINET_IN_H_) || defined(_ARPA_INET_H) || defined(_ARPA_INET_H_)                  \
    || defined(_NETDB_H) || defined(_NETDB_H_) || defined(_NET_IF_H) || defined(_IFADDRS_H)
#error                                                                                             \
    "A header pulls in the system's socket headers; keep sockets behind socketlayer.h in a .cpp file"
#endif
#if defined(_UNISTD_H) || defined(_UNISTD_H_) || defined(_POLL_H) || defined(_SYS_POLL_H)          \
    || defined(_FCNTL_H) || defined(_SYS_EVENTFD_H) || defined(_SYS_IOCTL_H)
#error                                                                                             \
    "A header pulls in a POSIX system header (unistd.h, poll.h, fcntl.h...); keep it in a .cpp file"
#endif

#endif // NOPLATFORMHEADERS_H
