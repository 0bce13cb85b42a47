# The claim on a registration name as the stand-in applications make it: a private folder of
# running applications, a listening socket in it and a lock beside it. Plain Python.

import errno
import fcntl
import os
import socket
import stat
import struct

from kinemo_protocol import LinkError


def runtime_folder():
    xdg = os.environ.get("XDG_RUNTIME_DIR")
    if xdg:
        return os.path.join(xdg, "kinemo")
    return f"/tmp/kinemo-{os.getuid()}"


def check_private_folder(folder):
    """Why folder is not safe for our sockets, or "" when it is."""
    try:
        st = os.lstat(folder)
    except OSError as e:
        return e.strerror
    if not stat.S_ISDIR(st.st_mode):
        return "kein Ordner"
    if st.st_uid != os.getuid():
        return f"er gehört einem anderen Benutzer (UID {st.st_uid})"
    # Another user who may enter the folder could put a socket of his own in our place.
    if st.st_mode & 0o077:
        return "andere Benutzer haben Zugriff (Modus muss 0700 sein)"
    return ""


def ensure_private_folder(folder):
    try:
        os.mkdir(folder, 0o700)
        os.chmod(folder, 0o700)  # a umask taking the owner's bits would leave it unusable
    except FileExistsError:
        pass
    except OSError as e:
        return "kann nicht angelegt werden: " + e.strerror
    return check_private_folder(folder)


def unsafe_folder(folder, cause):
    return f'Der Ordner "{folder}" für die laufenden Anwendungen ist nicht sicher: {cause}'


def peer_uid(sock):
    creds = sock.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i"))
    return struct.unpack("3i", creds)[1]


class Registration:
    """The claim on a registration name: the listening socket and the lock beside it."""

    def __init__(self, name, folder=None):
        self.name = name
        self.folder = folder or runtime_folder()
        self.path = os.path.join(self.folder, name)
        self.sock = None
        self._lock_fd = -1
        self._inode = None

    def claim(self):
        why = ensure_private_folder(self.folder)
        if why:
            raise LinkError(unsafe_folder(self.folder, why))
        if len(self.path.encode()) >= 108:
            raise LinkError(f'Der Pfad "{self.path}" ist für einen Socket zu lang.')

        def fail(cause):
            self._drop_lock()
            return LinkError(f'"{self.name}" kann nicht registriert werden ({self.path}): {cause}')

        # The lock decides between instances starting at the same moment: without it, one
        # could take the other's fresh socket for a stale one and remove it.
        try:
            self._lock_fd = os.open(
                self.path + ".lock", os.O_RDWR | os.O_CREAT | os.O_CLOEXEC | os.O_NOFOLLOW, 0o600
            )
        except OSError as e:
            raise fail(e.strerror)
        try:
            fcntl.flock(self._lock_fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            self._drop_lock()
            raise LinkError(self._running())
        except OSError as e:
            raise fail(e.strerror)
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            try:
                self._bind_private(sock)
            except OSError as e:
                if e.errno != errno.EADDRINUSE:
                    raise
                # Holding the lock, a listener can only be an instance that does not take it.
                if _someone_listens(self.path):
                    self._drop_lock()
                    raise LinkError(self._running())
                os.unlink(self.path)  # left behind by an instance that was killed
                self._bind_private(sock)
            sock.listen(64)
            self._inode = os.lstat(self.path).st_ino
        except LinkError:
            sock.close()
            raise
        except OSError as e:
            sock.close()
            raise fail(e.strerror)
        sock.setblocking(False)
        self.sock = sock

    def release(self):
        if self.sock is None:
            return
        try:
            if os.lstat(self.path).st_ino == self._inode:
                os.unlink(self.path)
        except OSError:
            pass
        self.sock.close()
        self.sock = None
        # Only now may the next instance take over; the lock file itself stays.
        self._drop_lock()

    def _bind_private(self, sock):
        # The socket file is born 0600: never reachable by others, not even for a moment.
        old = os.umask(0o177)
        try:
            sock.bind(self.path)
        finally:
            os.umask(old)

    def _drop_lock(self):
        if self._lock_fd >= 0:
            os.close(self._lock_fd)
        self._lock_fd = -1

    def _running(self):
        return (
            f'"{self.name}" läuft bereits ({self.path}). Eine zweite Instanz wird nicht gestartet.'
        )


def _someone_listens(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.setblocking(False)
    try:
        s.connect(path)
        return True
    except (BlockingIOError, InterruptedError):
        return True  # a full backlog: a live instance that is busy or stopped
    except OSError:
        return False
    finally:
        s.close()
