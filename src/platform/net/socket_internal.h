// Between the socket calls (socket.cpp), TLS (tls.cpp) and the interrupts (interrupts.cpp) only:
// the shared wait and error setters, the hooks through which the socket calls reach a socket
// that has TLS, and the pipe an interrupt wakes the waits with.
#pragma once

#include "platform/net/socket.h"

namespace plat::net_internal {

// The cancellable wait for readiness: 1 ready (or hung up: the call itself reports it), 0 when
// `timeout_ms` (not negative) ran out, -1 when cancelled or failed, with the error set.
int wait_socket(Socket s, bool for_write, int timeout_ms);
void set_error(NetError error);
void set_error_from_errno(int sys_errno);

// The socket calls on a socket with TLS (tls_active).
int tls_send(Socket s, const void* buf, int len);
int tls_recv(Socket s, void* buf, int len);
bool tls_readable(Socket s, int timeout_ms);
void tls_forget(Socket s);  // the socket is being closed

// The read end of the interrupt pipe: readable once SIGINT or SIGTERM came; -1 before
// catch_interrupts().
int interrupt_fd();

// The calling thread's stop scope (stop.h): the eventfd a stop makes readable (-1 without a
// scope), the milliseconds to its blocking-call timer's next tick (-1 when none is armed), and
// that tick run when it is due.
int stop_wake_fd();

int wait_timer_ms_left();
void run_wait_timer_if_due();

}  // namespace plat::net_internal
