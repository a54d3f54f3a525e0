// Lock annotations that clang's thread-safety analysis checks: which lock a
// class is, which lock guards a member, which lock a function needs held,
// takes or gives up, and which lock comes before which. Other compilers see
// nothing. `make test` runs clang over the gateway with the analysis as an
// error (tools/threadsafety), so that guarded state touched without its
// lock, a REQUIRES broken, or two locks taken against their order fails.
//
//   platform::Mutex FLock;
//   int FCount QGX_GUARDED_BY(FLock);
//   void Bump() QGX_REQUIRES(FLock);
//
// The analysis sees locks taken through annotated types only (platform::Mutex,
// RecursiveMutex, FairMutex and the guards of platform/Mutex.h), not through
// std::lock_guard, and it reads each function on its own: a lambda does not
// inherit the locks its caller holds.
#pragma once

#if defined(__clang__)
#define QGX_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QGX_THREAD_ANNOTATION(x)
#endif

// A class that is a lock; the text names the kind in clang's messages.
#define QGX_CAPABILITY(kind) QGX_THREAD_ANNOTATION(capability(kind))
// A class whose object holds a lock from its construction to its end.
#define QGX_SCOPED_CAPABILITY QGX_THREAD_ANNOTATION(scoped_lockable)
// The member may be read or written only with the lock held.
#define QGX_GUARDED_BY(lock) QGX_THREAD_ANNOTATION(guarded_by(lock))
// What the pointer member points to may be touched only with the lock held.
#define QGX_PT_GUARDED_BY(lock) QGX_THREAD_ANNOTATION(pt_guarded_by(lock))
// The lock is taken before (after) the locks named, never the other way.
#define QGX_ACQUIRED_BEFORE(...) QGX_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define QGX_ACQUIRED_AFTER(...) QGX_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
// REQUIRES: the caller holds the locks named.
#define QGX_REQUIRES(...) QGX_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// The caller must not hold the locks named (the function takes them).
#define QGX_EXCLUDES(...) QGX_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// The function takes, gives up, or tries to take (true: taken) the locks.
#define QGX_ACQUIRE(...) QGX_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define QGX_RELEASE(...) QGX_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define QGX_TRY_ACQUIRE(...) QGX_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// The function returns a reference to the lock named.
#define QGX_RETURN_CAPABILITY(lock) QGX_THREAD_ANNOTATION(lock_returned(lock))
// The function is not analysed (a lock's own implementation, or a hand-over
// the analysis cannot follow); say why where it is used.
#define QGX_NO_THREAD_SAFETY_ANALYSIS QGX_THREAD_ANNOTATION(no_thread_safety_analysis)
