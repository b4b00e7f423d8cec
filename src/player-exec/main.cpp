// skalvor-exec FD PROGRAM [ARGUMENT...]: becomes PROGRAM with those arguments, and tells Skalvor
// through the pipe FD whether it could: the pipe closes on a successful exec, or carries the
// errno of a failed one. Skalvor starts players through it because Qt starts a program with
// vfork, which holds the starting thread (the window's) until the exec is done, and the exec of a
// player whose file lies on a share that does not answer is never done. This program lies on
// Skalvor's own disk, so its exec returns at once; the player's exec then waits here.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 127;
    char *end = nullptr;
    const long fd = std::strtol(argv[1], &end, 10);
    if (*end != '\0' || fd < 0 || fd > 1 << 20)
        return 127;
    const int report = int(fd);
    // Closed by the exec, so that its closing says the player is running.
    if (::fcntl(report, F_SETFD, FD_CLOEXEC) != 0)
        return 127;
    ::execv(argv[2], argv + 2);
    const int failure = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &failure, sizeof failure);
    _exit(127);
}
