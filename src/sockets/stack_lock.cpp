#include "sockets/stack_lock.h"

TCriticalSection &StackLock() {
    // Never destroyed: components freed during static destruction still lock it.
    static TCriticalSection *lock = new TCriticalSection;
    return *lock;
}
