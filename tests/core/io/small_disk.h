#ifndef ZARVO_TESTS_SMALL_DISK_H
#define ZARVO_TESTS_SMALL_DISK_H

// A disk of 1 MiB of its own, a tmpfs mounted on a fresh directory while the object
// lives, for tests of what writers do when the disk fills up: a filler file takes the room
// and gives back exactly as much as a test wants left. Mounting needs the superuser: a
// test asks can_mount() first and skips otherwise.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "core/os/file_access.h"
#include "core/pool_arrays.h"
#include "core/ustring.h"
#include "tests/core/os/temp_dir.h"

class SmallDisk {
	TempDir dir;
	std::string root;
	std::string failure;
	int filler = -1;

public:
	static bool can_mount() { return geteuid() == 0; }

	// Empty once the disk is mounted, else why it is not.
	const std::string &error() const { return failure; }
	const std::string &path() const { return root; }
	String operator/(const std::string &p_name) const { return String::utf8((root + "/" + p_name).c_str()); }

	std::string read(const std::string &p_name) const { return dir.read(p_name); }

	uint64_t free_bytes() const {
		struct statvfs st;
		return statvfs(root.c_str(), &st) == 0 ? uint64_t(st.f_bavail) * st.f_frsize : 0;
	}

	// Takes all the room there is, then gives p_bytes of it back (whole 4096-byte pages),
	// so that the next writes find exactly that much. False when the disk does not then
	// show that much free.
	bool leave_free(uint64_t p_bytes) {
		free_all();
		filler = open((root + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
		if (filler < 0) {
			return false;
		}
		static const char zeros[65536] = {};
		off_t filled = 0;
		ssize_t n;
		while ((n = write(filler, zeros, sizeof(zeros))) > 0) {
			filled += n;
		}
		if (errno != ENOSPC || uint64_t(filled) < p_bytes || ftruncate(filler, filled - off_t(p_bytes)) != 0) {
			return false;
		}
		return free_bytes() == p_bytes;
	}

	// Gives the filler's room back.
	void free_all() {
		if (filler >= 0) {
			close(filler);
			unlink((root + "/filler").c_str());
			filler = -1;
		}
	}

	// Mounted over the directory itself: its files are the disk's, and once the disk is
	// gone the directory is empty again for TempDir to remove.
	SmallDisk() {
		root = dir.path();
		if (mount("tmpfs", root.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=1m,mode=0700") != 0) {
			failure = std::string("cannot mount a tmpfs on ") + root + ": " + strerror(errno);
		}
	}

	~SmallDisk() {
		free_all();
		if (failure.empty()) {
			umount2(root.c_str(), MNT_DETACH);
		}
	}

	SmallDisk(const SmallDisk &) = delete;
	SmallDisk &operator=(const SmallDisk &) = delete;
};

// Bytes that no compressor shrinks, so that a save of them takes about their size on disk.
inline PoolByteArray noise_bytes(int p_count, uint32_t p_seed) {
	PoolByteArray bytes;
	bytes.resize(p_count);
	PoolByteArray::Write w = bytes.write();
	uint32_t x = p_seed * 2654435761u + 1;
	for (int i = 0; i < p_count; i++) {
		x ^= x << 13;
		x ^= x >> 17;
		x ^= x << 5;
		w[i] = uint8_t(x >> 24);
	}
	return bytes;
}

// Safe saving on while it lives, off again however the test ends.
struct ScopedBackupSave {
	explicit ScopedBackupSave(bool p_enable) { FileAccess::set_backup_save(p_enable); }
	~ScopedBackupSave() { FileAccess::set_backup_save(false); }
};

#endif // ZARVO_TESTS_SMALL_DISK_H
