/*
 * Reads remote files over one TCP connection shared by all handles. A handle sends a command under
 * stream_lock, or queues page requests under pending_lock, then posts work_signal and sleeps on
 * its own semaphore. The client's reader thread wakes once per post, sends the queued requests,
 * reads one reply and delivers it to the handle registered under the reply's id. Pages are cached
 * in the handle under pages_lock. When the connection fails, the client is marked failed for good
 * and every registered handle is woken with an error.
 */
#include "core/io/file_access_network.h"

#include <cstring>

#include "core/error_macros.h"
#include "core/io/ip.h"
#include "core/os/os.h"
#include "core/project_settings.h"

NetworkFileClient *NetworkFileClient::singleton = nullptr;

// Draining bytes nobody keeps goes through a buffer of this size.
static const int SKIP_CHUNK = 4096;

// ---- Fields on the connection ----

void NetworkFileClient::put_32(uint32_t p_value) {
	// Low byte first, whatever the host's order: 0x01020304 is sent as 04 03 02 01. get_32
	// reassembles it the same way.
	uint8_t b[4];
	for (int i = 0; i < 4; i++) {
		b[i] = uint8_t(p_value >> (8 * i));
	}
	connection->put_data(b, 4);
}

void NetworkFileClient::put_64(uint64_t p_value) {
	uint8_t b[8];
	for (int i = 0; i < 8; i++) {
		b[i] = uint8_t(p_value >> (8 * i));
	}
	connection->put_data(b, 8);
}

void NetworkFileClient::put_bytes(const uint8_t *p_data, int p_len) {
	if (p_len > 0) {
		connection->put_data(p_data, p_len);
	}
}

void NetworkFileClient::put_text(const String &p_text) {
	const ByteString utf8 = p_text.utf8();
	// The prefix counts UTF-8 bytes, not characters, and no terminator follows: a lone "é" is sent
	// as length 2 and two bytes.
	put_32(uint32_t(utf8.length()));
	put_bytes(reinterpret_cast<const uint8_t *>(utf8.get_data()), utf8.length());
}

// Takes whatever has arrived and waits only for the rest. The timeout applies to each wait, so a
// slow peer that keeps sending can take longer in total.
bool NetworkFileClient::_read_with_deadline(uint8_t *p_buffer, int p_len) {
	int total = 0;
	while (total < p_len) {
		int got = 0;
		if (connection->get_partial_data(p_buffer + total, p_len - total, got) != OK) {
			return false;
		}
		total += got;
		if (total == p_len) {
			break;
		}
		const Error ready = connection->wait(NetSocket::POLL_READ, timeout_msec);
		if (ready == ERR_BUSY) {
			ERR_PRINT(vformat("The remote filesystem did not answer within %d ms; closing the connection.", timeout_msec));
			timed_out = true;
			// Giving up halfway leaves the stream out of step: late bytes would be taken for the
			// start of the next reply. The connection is therefore closed, not reused.
			connection->disconnect_from_host();
			return false;
		}
		if (ready != OK) {
			return false;
		}
	}
	return true;
}

bool NetworkFileClient::get_32(uint32_t &r_value) {
	uint8_t b[4];
	if (!_read_with_deadline(b, 4)) {
		return false;
	}
	r_value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
	return true;
}

bool NetworkFileClient::get_64(uint64_t &r_value) {
	uint32_t lo, hi;
	// Low half first, matching put_64. On failure r_value is left untouched.
	if (!get_32(lo) || !get_32(hi)) {
		return false;
	}
	r_value = uint64_t(lo) | uint64_t(hi) << 32;
	return true;
}

bool NetworkFileClient::get_bytes(uint8_t *p_buffer, int p_len) {
	return p_len <= 0 || _read_with_deadline(p_buffer, p_len);
}

bool NetworkFileClient::skip_bytes(uint64_t p_len) {
	uint8_t buf[SKIP_CHUNK];
	while (p_len > 0) {
		// Skipping 10000 bytes takes reads of 4096, 4096 and 1808.
		const int n = p_len < uint64_t(SKIP_CHUNK) ? int(p_len) : SKIP_CHUNK;
		if (!get_bytes(buf, n)) {
			return false;
		}
		p_len -= uint64_t(n);
	}
	return true;
}

// ---- Client ----

NetworkFileClient::NetworkFileClient() {
	connection.create_new();
	singleton = this;
	ProjectSettings *ps = ProjectSettings::get_singleton();
	if (ps && ps->has_setting("network/remote_fs/timeout_msec")) {
		timeout_msec = int(ps->get_setting("network/remote_fs/timeout_msec"));
	}
	if (timeout_msec < 1) {
		timeout_msec = 1;
	}
}

NetworkFileClient::~NetworkFileClient() {
	if (reader.is_started()) {
		// The flag must be set before the post, so the woken thread sees it and leaves. The thread
		// is joined before the connection it uses is released.
		stop_requested = true;
		work_signal.post();
		reader.wait_to_finish();
	}
	connection.unref();
	pending_reads.clear();
	accesses.clear();
	if (singleton == this) {
		singleton = nullptr;
	}
}

Error NetworkFileClient::connect(const String &p_host, int p_port, const String &p_password) {
	IP_Address ip;
	// A literal address goes straight through; only names need the resolver.
	if (p_host.is_valid_ip_address()) {
		ip = IP_Address(p_host);
	} else if (IP::get_singleton()) {
		ip = IP::get_singleton()->_resolve_hostname(p_host, IP::TYPE_ANY);
	}

	Error err = connection->connect_to_host(ip, uint16_t(p_port));
	ERR_FAIL_COND_V(err != OK, err);

	const uint64_t started = OS::get_singleton()->get_ticks_msec();
	// Connecting does not block, so the status is polled every millisecond until it changes or the
	// timeout passes.
	while (connection->get_status() == StreamPeerTCP::STATUS_CONNECTING) {
		if (OS::get_singleton()->get_ticks_msec() - started >= uint64_t(timeout_msec)) {
			ERR_PRINT(vformat("The remote filesystem did not accept the connection within %d ms.", timeout_msec));
			connection->disconnect_from_host();
			return ERR_CANT_CONNECT;
		}
		OS::get_singleton()->delay_usec(1000);
	}
	if (connection->get_status() != StreamPeerTCP::STATUS_CONNECTED) {
		return ERR_CANT_CONNECT;
	}

	// Sent in clear: this protocol is for trusted networks only. Never logged.
	put_text(p_password);
	// Starts as a refusal; only an explicit 0 from the server accepts the password.
	uint32_t answer = 1;
	if (!get_32(answer)) {
		return ERR_CANT_CONNECT;
	}
	if (answer != 0) {
		return ERR_INVALID_PARAMETER;
	}

	// Started after the handshake, so the reader thread cannot take the answer to the password.
	reader.start(_thread_func, this);
	return OK;
}

// Called with stream_lock held, which guards accesses. The failed flag is set before the wake-ups
// because woken handles look at it first.
void NetworkFileClient::_fail_all() {
	failed = true;
	for (Map<int32_t, FileAccessNetwork *>::Element *e = accesses.front(); e; e = e->next()) {
		e->get()->_fail();
	}
}

// Runs with stream_lock held and handles exactly one reply; false means the connection can no
// longer be used.
bool NetworkFileClient::_process_reply() {
	pending_lock.lock();
	// Requests go out before the blocking read below, since the reply it waits for may be the
	// answer to one of them.
	while (pending_reads.size()) {
		const PageRequest &req = pending_reads.front()->get();
		put_32(uint32_t(req.id));
		put_32(CMD_READ_PAGE);
		put_64(req.offset);
		put_32(req.size);
		pending_reads.pop_front();
	}
	pending_lock.unlock();

	uint32_t raw_id = 0;
	uint32_t kind = 0;
	if (!get_32(raw_id) || !get_32(kind)) {
		ERR_PRINT("The connection to the remote filesystem was lost.");
		return false;
	}
	const int32_t id = int32_t(raw_id);
	Map<int32_t, FileAccessNetwork *>::Element *e = accesses.find(id);
	// Page data for an unknown id is tolerated, because a handle may have closed or reopened with
	// pages still on their way. Other replies have a handle waiting, so an unknown id there is an
	// error.
	if (kind != REPLY_DATA && !e) {
		ERR_PRINT("Condition \"!accesses.has(id)\" is true.");
		return false;
	}
	FileAccessNetwork *fa = e ? e->get() : nullptr;
	if (kind == REPLY_DATA) {
		pending_lock.lock();
		// Counted by id rather than in the handle, so late pages for a handle that is gone still
		// match their requests.
		Map<int32_t, int>::Element *o = outstanding_pages.find(id);
		const bool asked = o != nullptr;
		if (o && --o->get() == 0) {
			outstanding_pages.erase(o);
		}
		pending_lock.unlock();
		if (!asked) {
			ERR_PRINT("The remote filesystem sent a page that no request asked for.");
			return false;
		}
	} else if (kind > REPLY_MODIFIED_TIME) {
		// It would take the place of the reply its handle waits for.
		ERR_PRINT("The remote filesystem sent a reply of an unknown kind.");
		return false;
	} else if (!fa->awaiting_reply) {
		ERR_PRINT("The remote filesystem sent a reply that no command asked for.");
		return false;
	}

	switch (kind) {
		case REPLY_OPEN: {
			uint32_t status = 0;
			uint64_t len = 0;
			// The length follows only a status of 0; reading it after an error would swallow the
			// next reply's header.
			if (!get_32(status) || (status == 0 && !get_64(len))) {
				ERR_PRINT("The connection to the remote filesystem was lost.");
				return false;
			}
			// Cleared before the wake-up, so a second reply to the same command is refused.
			fa->awaiting_reply = false;
			// Only the engine's own codes are kept; anything else still means "not opened".
			fa->_respond_open(status <= uint32_t(ERR_PRINTER_ON_FIRE) ? Error(status) : FAILED, len);
			fa->reply_wait.post();
		} break;
		case REPLY_DATA: {
			uint64_t offset = 0;
			uint32_t count = 0;
			if (!get_64(offset) || !get_32(count)) {
				ERR_PRINT("The connection to the remote filesystem was lost.");
				return false;
			}
			// The count sizes a buffer only when it fits the handle's page.
			if (!fa || count > uint32_t(fa->page_size)) {
				if (fa) {
					ERR_PRINT("A page from the remote filesystem is larger than the page size; it is dropped.");
					// The empty block is rejected by _set_block, but it clears the request mark
					// and wakes a read waiting for this page.
					fa->_set_block(offset, Vector<uint8_t>());
				}
				// The payload is drained even when nobody wants it, so the next reply header
				// starts at the right byte.
				if (!skip_bytes(count)) {
					ERR_PRINT("The connection to the remote filesystem was lost.");
					return false;
				}
				break;
			}
			Vector<uint8_t> block;
			block.resize(int(count));
			if (!get_bytes(block.ptrw(), int(count))) {
				ERR_PRINT("The connection to the remote filesystem was lost.");
				return false;
			}
			fa->_set_block(offset, block);
		} break;
		case REPLY_EXISTS: {
			uint32_t flag = 0;
			if (!get_32(flag)) {
				ERR_PRINT("The connection to the remote filesystem was lost.");
				return false;
			}
			fa->awaiting_reply = false;
			fa->reply_value = flag ? 1 : 0;
			fa->reply_wait.post();
		} break;
		case REPLY_MODIFIED_TIME: {
			uint64_t time = 0;
			if (!get_64(time)) {
				ERR_PRINT("The connection to the remote filesystem was lost.");
				return false;
			}
			fa->awaiting_reply = false;
			fa->reply_value = time;
			fa->reply_wait.post();
		} break;
	}
	return true;
}

void NetworkFileClient::_thread_func(void *p_user) {
	NetworkFileClient *self = static_cast<NetworkFileClient *>(p_user);
	// Every use of the connection is under stream_lock: a failed write on another thread
	// disconnects it.
	self->stream_lock.lock();
	if (self->connection->get_status() == StreamPeerTCP::STATUS_CONNECTED) {
		self->connection->set_no_delay(true);
	}
	self->stream_lock.unlock();
	while (!self->stop_requested) {
		// Each post stands for one expected reply, so commands that get none must not post. The
		// wait holds no lock; stream_lock is then held until the whole reply is in, and other
		// senders wait meanwhile.
		self->work_signal.wait();
		if (self->stop_requested) {
			break;
		}
		self->stream_lock.lock();
		const bool ok = self->_process_reply();
		if (!ok) {
			// No reply will come for anyone: wake every waiter with an error.
			self->_fail_all();
			self->stream_lock.unlock();
			break;
		}
		self->stream_lock.unlock();
	}
}

// ---- Handle ----

FileAccess *FileAccessNetwork::create() {
	return new_object<FileAccessNetwork>();
}

FileAccessNetwork::FileAccessNetwork() {
	NetworkFileClient *nc = NetworkFileClient::singleton;
	if (nc) {
		// The reader thread looks up accesses under the same lock, so registration and id
		// allocation must happen inside it.
		nc->stream_lock.lock();
		id = nc->next_id++;
		nc->accesses[id] = this;
		nc->stream_lock.unlock();
	}
	ProjectSettings *ps = ProjectSettings::get_singleton();
	if (ps && ps->has_setting("network/remote_fs/page_size")) {
		page_size = int32_t(int(ps->get_setting("network/remote_fs/page_size")));
	}
	if (ps && ps->has_setting("network/remote_fs/page_read_ahead")) {
		page_read_ahead = int32_t(int(ps->get_setting("network/remote_fs/page_read_ahead")));
	}
	// Pages hold at least one byte.
	if (page_size < 1) {
		page_size = 1;
	}
}

FileAccessNetwork::~FileAccessNetwork() {
	close();
	NetworkFileClient *nc = NetworkFileClient::singleton;
	if (nc) {
		// Once the entry is erased under the lock, the reader thread cannot find this handle any
		// more, and its members can be destroyed.
		nc->stream_lock.lock();
		Map<int32_t, FileAccessNetwork *>::Element *e = nc->accesses.find(id);
		if (e && e->get() == this) {
			nc->accesses.erase(e);
		}
		nc->stream_lock.unlock();
	}
	pages.clear();
}

void FileAccessNetwork::_fail() {
	reply_status = ERR_CONNECTION_ERROR;
	// Both semaphores are posted because the client does not know whether the handle waits for a
	// command reply or for a page.
	reply_wait.post();
	page_wait.post();
}

void FileAccessNetwork::_respond_open(Error p_status, uint64_t p_length) {
	if (p_status != OK) {
		reply_status = p_status;
		return;
	}
	// Rounds up without a sum that could overflow: with 4096-byte pages, 10000 bytes need 2 + 1 =
	// 3 pages and 8192 need 2.
	const uint64_t page_count = p_length / uint64_t(page_size) + (p_length % uint64_t(page_size) ? 1 : 0);
	if (page_count > uint64_t(MAX_PAGES)) {
		ERR_PRINT("A file on the remote filesystem is longer than a page table can hold.");
		reply_status = ERR_FILE_CORRUPT;
		return;
	}
	pages_lock.lock();
	pages.clear();
	// Every page starts empty and unrequested; empty data is how a read recognises a page that has
	// not arrived.
	pages.resize(int(page_count));
	pages_lock.unlock();
	total_size = p_length;
	reply_status = OK;
	opened = true;
}

void FileAccessNetwork::_set_block(uint64_t p_offset, const Vector<uint8_t> &p_block) {
	const uint64_t index = p_offset / uint64_t(page_size);
	// A huge offset is pinned to INT32_MAX and fails the range check, where a plain cast could
	// wrap onto a real page.
	const int32_t page = index > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(index);
	bool good = true;
	pages_lock.lock();
	if (page < 0 || page >= pages.size()) {
		pages_lock.unlock();
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, page, pages.size(), "page", "pages.size()");
		return;
	}
	// Pages before the last must be exactly full. The last holds the remainder: for 10000 bytes
	// and 4096-byte pages, page 2 must have 10000 - 8192 = 1808.
	if (page < pages.size() - 1) {
		if (p_block.size() != page_size) {
			report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"p_block.size() != page_size\" is true.");
			good = false;
		}
	} else {
		const uint64_t last = total_size - uint64_t(page) * uint64_t(page_size);
		if (uint64_t(p_block.size()) != last) {
			report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"uint64_t(p_block.size()) != last\" is true.");
			good = false;
		}
	}
	// Cleared for a bad block too, so a later read may request the page again.
	pages.write_access[page].requested = false;
	if (good) {
		pages.write_access[page].data = p_block;
	}
	pages_lock.unlock();

	// Only the page a read is blocked on wakes it; pages fetched ahead just fill the cache.
	if (awaited_page == page) {
		// A page that came wrong will not come again: the waiting read wakes and, finding
		// no data, ends with an error.
		awaited_page = -1;
		page_wait.post();
	}
}

// Called with pages_lock held. Pages outside the file are ignored, so read-ahead may run past the
// end without its own check.
void FileAccessNetwork::_queue_page(int32_t p_page) const {
	if (p_page < 0 || p_page >= pages.size()) {
		return;
	}
	const CachedPage &cp = pages[p_page];
	if (cp.requested || cp.data.size()) {
		return;
	}
	NetworkFileClient *nc = NetworkFileClient::singleton;
	// The lock order is pages_lock, then pending_lock. The reader thread releases pending_lock
	// before _set_block takes pages_lock, so the two cannot deadlock.
	nc->pending_lock.lock();
	NetworkFileClient::PageRequest req;
	req.id = id;
	req.offset = uint64_t(p_page) * uint64_t(page_size);
	// The last page is also requested at full size; the reply is expected to be shorter.
	req.size = uint32_t(page_size);
	nc->pending_reads.push_back(req);
	// Raised under the same lock that queues the request, so the reply cannot arrive before it is
	// counted.
	nc->outstanding_pages[id]++;
	const_cast<FileAccessNetwork *>(this)->pages.write_access[p_page].requested = true;
	nc->pending_lock.unlock();
	nc->work_signal.post();
}

bool FileAccessNetwork::_exchange(NetworkFileClient::Command p_command, const String &p_path) {
	NetworkFileClient *nc = NetworkFileClient::singleton;
	if (!nc) {
		return false;
	}
	nc->stream_lock.lock();
	if (nc->failed) {
		nc->stream_lock.unlock();
		return false;
	}
	// Must be set before the lock is released, or the reader thread could reject the reply as one
	// nobody asked for.
	awaiting_reply = true;
	reply_value = 0;
	nc->put_32(uint32_t(id));
	nc->put_32(p_command);
	nc->put_text(p_path);
	// The reader thread needs this lock to receive the reply, so waiting while holding it would
	// deadlock.
	nc->stream_lock.unlock();
	nc->work_signal.post();
	reply_wait.wait();
	return !nc->failed;
}

Error FileAccessNetwork::_open(const String &p_path, int p_mode_flags) {
	// Remote files are read-only; any other mode is refused before anything is sent.
	ERR_FAIL_COND_V(p_mode_flags != READ, ERR_UNAVAILABLE);
	if (opened) {
		close();
	}
	NetworkFileClient *nc = NetworkFileClient::singleton;
	ERR_FAIL_COND_V_MSG(!nc, ERR_UNAVAILABLE, "No remote filesystem is connected.");

	nc->stream_lock.lock();
	if (nc->failed) {
		nc->stream_lock.unlock();
		return ERR_CONNECTION_ERROR;
	}
	// A new id for every open: pages still on their way for an earlier open find no
	// handle and are dropped instead of landing in this file.
	Map<int32_t, FileAccessNetwork *>::Element *e = nc->accesses.find(id);
	if (e && e->get() == this) {
		nc->accesses.erase(e);
	}
	id = nc->next_id++;
	nc->accesses[id] = this;
	awaiting_reply = true;
	// Stays an error unless an open reply arrives: another kind of reply opens nothing.
	reply_status = ERR_FILE_CORRUPT;
	nc->put_32(uint32_t(id));
	nc->put_32(NetworkFileClient::CMD_OPEN);
	nc->put_text(p_path);
	// Drops the cursor, error and current page of the previous file, so no read is served from old
	// bytes.
	position = 0;
	past_end = false;
	read_error = OK;
	current_page = -1;
	current_page_data = Vector<uint8_t>();
	nc->stream_lock.unlock();

	nc->work_signal.post();
	reply_wait.wait();
	if (nc->failed) {
		opened = false;
		return ERR_CONNECTION_ERROR;
	}
	return reply_status;
}

void FileAccessNetwork::close() {
	if (!opened) {
		return;
	}
	NetworkFileClient *nc = NetworkFileClient::singleton;
	if (nc) {
		nc->stream_lock.lock();
		// Close has no reply, so work_signal is not posted; an extra post would leave the reader
		// thread waiting for an answer until it timed out.
		if (!nc->failed) {
			nc->put_32(uint32_t(id));
			nc->put_32(NetworkFileClient::CMD_CLOSE);
		}
		nc->stream_lock.unlock();
	}
	pages_lock.lock();
	pages.clear();
	pages_lock.unlock();
	current_page = -1;
	current_page_data = Vector<uint8_t>();
	opened = false;
}

bool FileAccessNetwork::is_open() const {
	return opened;
}

void FileAccessNetwork::seek(uint64_t p_position) {
	ERR_FAIL_COND(!opened);
	// The position is clamped but the overshoot is remembered: in a 100-byte file, seeking to 150
	// stands at 100 with end of file set, while seeking to 100 does not set it.
	past_end = p_position > total_size;
	position = p_position > total_size ? total_size : p_position;
}

void FileAccessNetwork::seek_end(int64_t p_position) {
	seek(total_size + uint64_t(p_position));
}

uint64_t FileAccessNetwork::get_position() const {
	ERR_FAIL_COND_V(!opened, 0);
	return position;
}

uint64_t FileAccessNetwork::get_len() const {
	ERR_FAIL_COND_V(!opened, 0);
	return total_size;
}

bool FileAccessNetwork::eof_reached() const {
	ERR_FAIL_COND_V(!opened, false);
	return past_end;
}

uint8_t FileAccessNetwork::get_8() const {
	uint8_t v = 0;
	if (get_buffer(&v, 1) != 1) {
		return 0;
	}
	return v;
}

// Copies page by page, blocking when one is missing. On a failed page it returns the bytes copied
// so far and leaves the reason in read_error.
uint64_t FileAccessNetwork::get_buffer(uint8_t *p_dst, uint64_t p_length) const {
	ERR_FAIL_COND_V(!p_dst && p_length > 0, -1);
	if (!opened) {
		return 0;
	}
	// The second test catches a sum that wrapped around. At position 90 of 100, asking for 20 is
	// cut to 10 and sets past_end.
	if (position + p_length > total_size || position + p_length < position) {
		past_end = true;
		p_length = total_size - position;
	}
	if (p_length == 0) {
		return 0;
	}
	NetworkFileClient *nc = NetworkFileClient::singleton;
	const uint64_t ps = uint64_t(page_size);
	uint64_t done = 0;
	while (done < p_length) {
		const int32_t page = int32_t(position / ps);
		if (page != current_page) {
			pages_lock.lock();
			const bool present = pages[page].data.size() > 0;
			// At least 1, so the missing page itself is requested even when read-ahead is set to
			// 0.
			const int ahead = page_read_ahead > 1 ? page_read_ahead : 1;
			if (!present) {
				if (!nc || nc->failed) {
					pages_lock.unlock();
					read_error = ERR_CONNECTION_ERROR;
					break;
				}
				// Recorded before the request is queued, so that _set_block knows whom to wake
				// however quickly the page arrives.
				awaited_page = page;
				for (int i = 0; i < ahead; i++) {
					_queue_page(page + i);
				}
				// Released for the wait, because _set_block needs this lock to store the page.
				pages_lock.unlock();
				page_wait.wait();
				pages_lock.lock();
				const bool arrived = pages[page].data.size() > 0;
				pages_lock.unlock();
				// A page that arrived is good even if the connection failed right after.
				if (!arrived) {
					awaited_page = -1;
					read_error = nc->failed ? ERR_CONNECTION_ERROR : ERR_FILE_CORRUPT;
					break;
				}
				pages_lock.lock();
			} else {
				// A cached page still extends the read-ahead window; _queue_page skips pages
				// already present or requested.
				for (int i = 0; i < page_read_ahead; i++) {
					_queue_page(page + i);
				}
			}
			// Kept in its own member, so further reads within this page skip the lock and the
			// lookup.
			current_page_data = pages[page].data;
			pages_lock.unlock();
			current_page = page;
		}
		// Bytes of the current page are copied without a lock.
		const uint64_t in_page = position - uint64_t(current_page) * ps;
		// With 4096-byte pages, position 5000 is page 1, offset 904, leaving 3192 bytes before the
		// next page is needed.
		const uint64_t avail = uint64_t(current_page_data.size()) - in_page;
		const uint64_t n = p_length - done < avail ? p_length - done : avail;
		memcpy(p_dst + done, current_page_data.ptr() + in_page, size_t(n));
		done += n;
		position += n;
	}
	return done;
}

Error FileAccessNetwork::get_error() const {
	// A failed read stays reported until the next open; seeking does not clear it. Otherwise the
	// end is reported once the position reaches it, before any read falls short.
	if (read_error != OK) {
		return read_error;
	}
	return position == total_size ? ERR_FILE_EOF : OK;
}

void FileAccessNetwork::flush() {
	ERR_FAIL();
}

void FileAccessNetwork::store_8(uint8_t p_dest) {
	(void)p_dest;
	ERR_FAIL();
}

// Works on a handle that has opened nothing, since the command carries the handle's id and the
// path. False also covers a lost or absent connection.
bool FileAccessNetwork::file_exists(const String &p_path) {
	if (!_exchange(NetworkFileClient::CMD_EXISTS, p_path)) {
		return false;
	}
	return reply_value != 0;
}

uint64_t FileAccessNetwork::_get_modified_time(const String &p_file) {
	// A result of 0 also stands for a failed exchange.
	if (!_exchange(NetworkFileClient::CMD_MODIFIED_TIME, p_file)) {
		return 0;
	}
	return reply_value;
}

uint32_t FileAccessNetwork::_get_unix_permissions(const String &p_file) {
	(void)p_file;
	ERR_PRINT("Getting UNIX permissions from network drives is not implemented yet");
	return 0;
}

Error FileAccessNetwork::_set_unix_permissions(const String &p_file, uint32_t p_permissions) {
	(void)p_file;
	(void)p_permissions;
	ERR_PRINT("Setting UNIX permissions on network drives is not implemented yet");
	return ERR_UNAVAILABLE;
}
