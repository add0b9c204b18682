#ifndef ZARVO_FILE_ACCESS_NETWORK_H
#define ZARVO_FILE_ACCESS_NETWORK_H

#include <atomic>

#include "core/io/stream_peer_tcp.h"
#include "core/list.h"
#include "core/map.h"
#include "core/os/file_access.h"
#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"

class FileAccessNetwork;

// The client of a remote file server, which serves a project's "res://" files over one
// TCP connection, read-only, in fixed-size pages.
//
// For trusted networks only: the password crosses the wire in clear, nothing is
// encrypted, and the server is trusted to send the project's files. What the server
// sends is still bounded before it sizes anything (a data reply by the page size, a file
// length by what a page table can hold), and an unknown reply or a dropped connection
// wakes every waiting reader with an error instead of leaving it blocked.
//
// Protocol (little-endian throughout): the client sends a 32-bit password length and the
// password's UTF-8 bytes and expects a 32-bit answer (0 = accepted). Commands are
// (handle id, code, fields); replies are (handle id, kind, fields), routed by id.
//
// Threads: one reader thread reads every reply, exactly one per post of work_signal, and
// sends the queued page requests first. Lock order: stream_lock before pending_lock;
// stream_lock before a handle's pages_lock; pages_lock before pending_lock.
class NetworkFileClient {
	friend class FileAccessNetwork;

public:
	enum Command {
		CMD_OPEN,
		CMD_READ_PAGE,
		CMD_CLOSE,
		CMD_EXISTS,
		CMD_MODIFIED_TIME,
	};

	enum Reply {
		REPLY_OPEN,
		REPLY_DATA,
		REPLY_EXISTS,
		REPLY_MODIFIED_TIME,
	};

private:
	struct PageRequest {
		int32_t id = 0;
		uint64_t offset = 0;
		uint32_t size = 0;
	};

	static NetworkFileClient *singleton;
	static const int DEFAULT_TIMEOUT_MSEC = 5000;

	List<PageRequest> pending_reads;
	Semaphore work_signal;
	Thread reader;
	std::atomic<bool> stop_requested{ false };
	// Set once the reader has ended on a protocol error or a lost connection; every
	// operation then fails at once.
	std::atomic<bool> failed{ false };
	Mutex stream_lock;
	Mutex pending_lock;
	Map<int32_t, FileAccessNetwork *> accesses;
	// Page requests queued and not yet answered, by handle id; guarded by pending_lock.
	// The reader reads one reply per post, so a reply nobody asked for would take the
	// place of one that someone waits for: such a reply ends the client instead.
	Map<int32_t, int> outstanding_pages;
	Ref<StreamPeerTCP> connection;
	int32_t next_id = 0;
	// How long any wait for the server may last ("network/remote_fs/timeout_msec"): a
	// server that accepted the connection and then says nothing fails the connection
	// instead of blocking every reader for ever.
	int timeout_msec = DEFAULT_TIMEOUT_MSEC;
	bool timed_out = false;

	// Little-endian fields on the connection. The reads report failure so that a lost
	// connection ends the reader.
	void put_32(uint32_t p_value);
	void put_64(uint64_t p_value);
	void put_bytes(const uint8_t *p_data, int p_len);
	void put_text(const String &p_text);
	bool get_32(uint32_t &r_value);
	bool get_64(uint64_t &r_value);
	bool get_bytes(uint8_t *p_buffer, int p_len);
	// Reads exactly p_len bytes, each wait for more bounded by timeout_msec.
	bool _read_with_deadline(uint8_t *p_buffer, int p_len);
	bool skip_bytes(uint64_t p_len);

	// Wakes every handle that may wait, with stream_lock held.
	void _fail_all();
	// Reads and routes one reply; false ends the reader.
	bool _process_reply();
	static void _thread_func(void *p_user);

public:
	static NetworkFileClient *get_singleton() { return singleton; }

	Error connect(const String &p_host, int p_port, const String &p_password = String());
	bool is_failed() const { return failed; }

	NetworkFileClient();
	~NetworkFileClient();
	NetworkFileClient(const NetworkFileClient &) = delete;
	NetworkFileClient &operator=(const NetworkFileClient &) = delete;
};

// A read-only file of the remote file server. Pages are fetched on demand with
// read-ahead and cached until the handle is closed.
class FileAccessNetwork : public FileAccess {
	friend class NetworkFileClient;

	// The largest page table a file length may ask for.
	static const int64_t MAX_PAGES = 1 << 22;

	struct CachedPage {
		bool requested = false;
		Vector<uint8_t> data;
	};

	Semaphore reply_wait;
	Semaphore page_wait;
	Mutex pages_lock;
	bool opened = false;
	uint64_t total_size = 0;
	mutable uint64_t position = 0;
	int32_t id = -1;
	mutable bool past_end = false;
	mutable int32_t current_page = -1;
	// A share of the current page's data, so that it stays valid without a lock.
	mutable Vector<uint8_t> current_page_data;
	int32_t page_size = 65536;
	int32_t page_read_ahead = 4;
	mutable std::atomic<int32_t> awaited_page{ -1 };
	mutable Error read_error = OK;
	Vector<CachedPage> pages;
	Error reply_status = OK;
	uint64_t reply_value = 0;
	// A command of this handle waits for its reply; guarded by the client's stream_lock.
	// A reply nobody waits for is dropped instead of changing the handle under its user.
	bool awaiting_reply = false;

	// Called by the reader thread.
	void _respond_open(Error p_status, uint64_t p_length);
	void _set_block(uint64_t p_offset, const Vector<uint8_t> &p_block);
	void _fail();

	void _queue_page(int32_t p_page) const;
	// Writes a path command and waits for its reply; false when the client has failed.
	bool _exchange(NetworkFileClient::Command p_command, const String &p_path);

protected:
	virtual uint32_t _get_unix_permissions(const String &p_file) override;
	virtual Error _set_unix_permissions(const String &p_file, uint32_t p_permissions) override;
	virtual Error _open(const String &p_path, int p_mode_flags) override;
	virtual uint64_t _get_modified_time(const String &p_file) override;

public:
	static FileAccess *create();

	virtual void close() override;
	virtual bool is_open() const override;

	virtual void seek(uint64_t p_position) override;
	virtual void seek_end(int64_t p_position = 0) override;
	virtual uint64_t get_position() const override;
	virtual uint64_t get_len() const override;
	virtual bool eof_reached() const override;

	virtual uint8_t get_8() const override;
	virtual uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) const override;

	virtual Error get_error() const override;
	virtual void flush() override;
	virtual void store_8(uint8_t p_dest) override;

	virtual bool file_exists(const String &p_path) override;

	FileAccessNetwork();
	virtual ~FileAccessNetwork();
};

#endif // ZARVO_FILE_ACCESS_NETWORK_H
