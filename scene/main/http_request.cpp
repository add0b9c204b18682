/*
 * Runs one HTTP request at a time and reports its result through the request_completed signal.
 * request() checks and stores the input; then _update_connection is stepped, by a worker thread or
 * by internal processing, and follows the client's status from connecting through the headers to
 * the body. Results go through _queue_done, which settles the download file and defers to
 * _request_done_for. That drops results whose generation is out of date; for the others the node
 * is reset and the signal emitted. A running worker drives the client, file and body, so
 * cancel_request joins it before touching them.
 */
#include "scene/main/http_request.h"

#include <chrono>
#include <cstring>
#include <thread>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "core/class_db.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "scene/main/timer.h"

namespace {

const char *const BUSY_CONDITION = "Condition \"get_http_client_status() != HTTPClient::STATUS_DISCONNECTED\" is true.";

bool has_line_break(const String &p_text) {
	return p_text.find("\r") != -1 || p_text.find("\n") != -1;
}

// Credentials meant for one origin must not follow a redirect to another.
bool is_credential_header(const String &p_line) {
	const String lower = p_line.to_lower();
	return lower.begins_with("authorization:") || lower.begins_with("cookie:") ||
			lower.begins_with("proxy-authorization:");
}

} // namespace

HTTPRequest::HTTPRequest() {
	client.create_new();
	// The client gets the very flag that cancel_request sets and the worker loop tests, so one
	// write reaches both.
	client->set_stop_flag(quit_requested);
	Timer *timer = new_object<Timer>();
	timer_part = timer;
	timer->post_initialize();
	timer->set_one_shot(true);
	timer->connect("timeout", this, "_timeout");
	add_child(timer);
}

HTTPRequest::~HTTPRequest() {
	_close_file(false);
}

// Shared by request() and by redirects to a full URL. It resets the state of the request,
// including the redirect count, which _handle_response therefore saves beforehand.
Error HTTPRequest::_parse_url(const String &p_url) {
	use_ssl = false;
	request_path = String();
	request_sent = false;
	port = 80;
	got_response = false;
	body_len = -1;
	body.resize(0);
	body_used = 0;
	downloaded = 0;
	redirections = 0;

	String scheme;
	const Error err = p_url.parse_url(scheme, host, port, request_path);
	ERR_FAIL_COND_V(err != OK, err);
	if (scheme == "https://") {
		use_ssl = true;
		// A port of 0 after parsing stands for the scheme's default; an explicit one, such as
		// 8443, is kept.
		if (port == 0) {
			port = 443;
		}
	} else if (scheme == "http://") {
		if (port == 0) {
			port = 80;
		}
	} else {
		ERR_FAIL_V(ERR_INVALID_PARAMETER);
	}
	if (request_path.empty()) {
		request_path = "/";
	}
	// A space would end the path on the request line.
	request_path = request_path.replace(" ", "%20");
	return OK;
}

// OK means only that the request was started; its outcome comes with the signal. requesting is set
// only after the URL has parsed, so a bad URL leaves the node free for another call.
Error HTTPRequest::request(const String &p_url, const Vector<String> &p_custom_headers, bool p_ssl_validate_domain,
		HTTPClient::Method p_method, const String &p_request_data) {
	ERR_FAIL_COND_V(!is_inside_tree(), ERR_UNCONFIGURED);
	ERR_FAIL_COND_V(requesting, ERR_BUSY);
	// A line break would let the caller's text start a header or a request of its own.
	ERR_FAIL_COND_V(has_line_break(p_url), ERR_INVALID_PARAMETER);
	for (int i = 0; i < p_custom_headers.size(); i++) {
		ERR_FAIL_COND_V(has_line_break(p_custom_headers[i]), ERR_INVALID_PARAMETER);
	}

	Timer *timer = timer_part.get();
	if (timeout > 0 && timer) {
		timer->stop();
		timer->start(timeout);
	}
	method = p_method;
	const Error err = _parse_url(p_url);
	if (err) {
		return err;
	}
	validate_domain = p_ssl_validate_domain;
	custom_headers = p_custom_headers;
	request_data = p_request_data;
	requesting = true;
	// Sets this request apart from results still queued for an earlier one. Like the fields above,
	// it must be in place before the worker starts.
	generation++;

	if (use_threads) {
		*quit_requested = false;
		// The worker may block on the network; the stepped mode below must not, since it runs on
		// the thread that processes the node.
		client->set_blocking_mode(true);
		Thread::Settings settings;
		settings.priority = Thread::PRIORITY_NORMAL;
		thread.start(_thread_func, this, settings);
		return OK;
	}
	client->set_blocking_mode(false);
	if (client->connect_to_host(host, port, use_ssl, validate_domain) != OK) {
		// The caller gets the error code now and the signal later. requesting stays set until the
		// deferred call reaches cancel_request.
		_queue_done(RESULT_CANT_CONNECT);
		return ERR_CANT_CONNECT;
	}
	set_process_internal(true);
	return OK;
}

// Ends when a step reports completion or when cancel_request raises the flag. A worker that
// finished by itself is still joined later, by the cancel_request call in _request_done.
void HTTPRequest::_thread_func(void *p_userdata) {
	HTTPRequest *self = static_cast<HTTPRequest *>(p_userdata);
#ifdef __linux__
	// The pause between steps is meant to be a microsecond; the kernel's default timer
	// slack stretches it to some 50 microseconds, the largest cost of a download read in
	// 64 KiB pieces.
	prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
	if (self->client->connect_to_host(self->host, self->port, self->use_ssl, self->validate_domain) != OK) {
		self->_queue_done(RESULT_CANT_CONNECT);
		return;
	}
	while (!*self->quit_requested) {
		if (self->_update_connection()) {
			return;
		}
		std::this_thread::sleep_for(std::chrono::microseconds(1));
	}
}

// Stops the request without a signal. The order matters: the worker is joined before the file,
// client and body are touched, and the generation rises after the join, so that whatever the
// worker queued up to its last step carries an old number. On an idle node it only stops the
// timer.
void HTTPRequest::cancel_request() {
	if (Timer *timer = timer_part.get()) {
		timer->stop();
	}
	if (!requesting) {
		return;
	}
	if (use_threads) {
		*quit_requested = true;
		if (thread.is_started()) {
			thread.wait_to_finish();
		}
	} else {
		set_process_internal(false);
	}
	// Anything the request queued before this point is stale now.
	generation++;
	_close_file(false);
	client->close();
	body.resize(0);
	body_used = 0;
	got_response = false;
	response_code = -1;
	request_sent = false;
	requesting = false;
}

// The body is written beside its target, so that no reader sees half a file under the
// final name. Only a whole body takes the target's place; any other is dropped and the
// file that was there stays as it was, since a later run would take what it finds under
// the name for the file.
void HTTPRequest::_close_file(bool p_whole) {
	if (!file) {
		return;
	}
	if (!p_whole) {
		file->close_discarding();
		free_object(file);
		file = nullptr;
		return;
	}
	file->close();
	free_object(file);
	file = nullptr;
	DirAccess *dir = DirAccess::create_for_path(download_file);
	if (dir) {
		dir->rename(download_file + ".tmp", download_file);
		free_object(dir);
	}
}

// Every end of a request passes here with its result, on the thread that drives the
// request, so the download file is settled here: only a success keeps it.
void HTTPRequest::_queue_done(int p_result, int p_code, const PoolStringArray &p_headers, const PoolByteArray &p_body) {
	_close_file(p_result == RESULT_SUCCESS);
	// The generation is read now, not when the deferred call runs, which is what lets a later
	// cancel make this result stale.
	call_deferred("_request_done_for", int64_t(generation.load()), p_result, p_code, p_headers, p_body);
}

// The body grows by doubling, never past an announced length, so that a large body is
// not copied again on every piece and a length the peer only claims reserves nothing
// beyond twice what has arrived.
bool HTTPRequest::_append_body(const PoolByteArray &p_piece) {
	const int size = p_piece.size();
	if (size == 0) {
		return true;
	}
	const int64_t needed = body_used + size;
	// A byte array holds at most 2 GiB; a longer body would be cut short.
	ERR_FAIL_COND_V(needed > INT32_MAX, false);
	if (needed > body.size()) {
		// With 65536-byte pieces and no announced length the array grows to 65536, 131072 and
		// 262144, the last because twice 131072 exceeds the 196608 needed. An announced length of
		// 200000 caps that third step at 200000. The cap no longer applies once more arrives than
		// was announced.
		int64_t capacity = MAX(needed, int64_t(body.size()) * 2);
		if (body_len >= needed) {
			capacity = MIN(capacity, body_len);
		}
		capacity = MIN(capacity, int64_t(INT32_MAX));
		if (body.resize_uninitialized(int(capacity)) != OK) {
			return false;
		}
	}
	const PoolByteArray::Read r = p_piece.read();
	const PoolByteArray::Write w = body.write();
	memcpy(w.ptr() + body_used, r.ptr(), size_t(size));
	body_used = needed;
	return true;
}

PoolByteArray HTTPRequest::_take_body() {
	// Doubling leaves spare room: with 196608 bytes used of 262144, the rest must be cut off or
	// the receiver would see bytes that never arrived.
	if (body.size() != body_used) {
		body.resize(int(body_used));
	}
	return body;
}

// Returns false for a response the caller should go on to process. True means the caller must
// return at once with the value in r_ret: true if the request has ended, false if a redirect is
// under way and stepping continues.
bool HTTPRequest::_handle_response(bool *r_ret) {
	if (!client->has_response()) {
		_queue_done(RESULT_NO_RESPONSE);
		*r_ret = true;
		return true;
	}
	got_response = true;
	response_code = client->get_response_code();
	List<String> lines;
	client->get_response_headers(&lines);
	response_headers.resize(0);
	downloaded = 0;
	for (const List<String>::Element *E = lines.front(); E; E = E->next()) {
		response_headers.push_back(E->get());
	}
	if (response_code != 301 && response_code != 302) {
		return false;
	}
	// A negative limit means no limit. With a limit of 2, two redirects are followed and the third
	// ends the request.
	if (max_redirects >= 0 && redirections >= max_redirects) {
		_queue_done(RESULT_REDIRECT_LIMIT_REACHED, response_code, response_headers);
		*r_ret = true;
		return true;
	}

	String target;
	for (int i = 0; i < response_headers.size(); i++) {
		const String line = response_headers[i];
		// Matched without regard to case. Index 9 is the blank after the colon, which strip_edges
		// removes, so "Location: /new" yields "/new". If the header repeats, the last one that is
		// not overwritten counts.
		if (line.findn("Location: ") == 0) {
			target = line.substr(9, line.length()).strip_edges();
		}
	}
	if (target.empty()) {
		return false;
	}
	// The client splits lines, so a break here means a header it could not frame.
	if (has_line_break(target)) {
		_queue_done(RESULT_REQUEST_FAILED, response_code, response_headers);
		*r_ret = true;
		return true;
	}

	client->close();
	// Copied before _parse_url, which overwrites the origin and zeroes the count. Host, port and
	// scheme must all be unchanged afterwards for the credential headers to go along.
	const int redirect_count = redirections;
	const String old_host = host;
	const int old_port = port;
	const bool old_ssl = use_ssl;
	if (target.begins_with("http")) {
		if (_parse_url(target) != OK) {
			_queue_done(RESULT_REQUEST_FAILED, response_code, response_headers);
			*r_ret = true;
			return true;
		}
	} else {
		// Such a target keeps the host, port and scheme. This branch does not pass through
		// _parse_url, so the response state has to be reset below.
		request_path = target.replace(" ", "%20");
	}
	if (host != old_host || port != old_port || use_ssl != old_ssl) {
		Vector<String> kept;
		for (int i = 0; i < custom_headers.size(); i++) {
			if (!is_credential_header(custom_headers[i])) {
				kept.push_back(custom_headers[i]);
			}
		}
		custom_headers = kept;
	}
	if (client->connect_to_host(host, port, use_ssl, validate_domain) != OK) {
		return false;
	}
	request_sent = false;
	got_response = false;
	body_len = -1;
	body.resize(0);
	body_used = 0;
	downloaded = 0;
	redirections = redirect_count + 1;
	*r_ret = false;
	return true;
}

// Performs one step and returns true once the request has ended and its result is queued. Callers
// must then stop stepping, or a second result could be queued.
bool HTTPRequest::_update_connection() {
	switch (client->get_status()) {
		case HTTPClient::STATUS_DISCONNECTED:
			_queue_done(RESULT_CANT_CONNECT);
			return true;
		case HTTPClient::STATUS_RESOLVING:
		case HTTPClient::STATUS_CONNECTING:
		case HTTPClient::STATUS_REQUESTING:
			client->poll();
			return false;
		case HTTPClient::STATUS_CANT_RESOLVE:
			_queue_done(RESULT_CANT_RESOLVE);
			return true;
		case HTTPClient::STATUS_CANT_CONNECT:
			_queue_done(RESULT_CANT_CONNECT);
			return true;
		case HTTPClient::STATUS_CONNECTED: {
			// This status comes up before the request is sent, for a response without a body and
			// after the end of a body; request_sent and got_response tell these apart.
			if (!request_sent) {
				if (client->request(method, request_path, custom_headers, request_data) != OK) {
					_queue_done(RESULT_CONNECTION_ERROR);
					return true;
				}
				request_sent = true;
				return false;
			}
			if (!got_response) {
				bool ret = false;
				if (_handle_response(&ret)) {
					return ret;
				}
				_queue_done(RESULT_SUCCESS, response_code, response_headers);
				return true;
			}
			// A body that reaches its announced length is reported in the STATUS_BODY case, so
			// getting here with a length means the count did not match, such as 600 of 1000 bytes.
			if (body_len < 0) {
				_queue_done(RESULT_SUCCESS, response_code, response_headers, _take_body());
				return true;
			}
			_queue_done(RESULT_CHUNKED_BODY_SIZE_MISMATCH, response_code, response_headers);
			return true;
		}
		case HTTPClient::STATUS_BODY: {
			if (!got_response) {
				bool ret = false;
				if (_handle_response(&ret)) {
					return ret;
				}
				// An announced length of 0 ends the request before the download file is opened, so
				// a file already at the target is left as it is.
				if (!client->is_response_chunked() && client->get_response_body_length() == 0) {
					_queue_done(RESULT_SUCCESS, response_code, response_headers);
					return true;
				}
				body_len = client->get_response_body_length();
				// An announced length over the limit is refused before a piece is taken. The check
				// on downloaded below also covers bodies without one; it runs after each piece, so
				// the count can pass the limit by part of a piece. A body exactly at the limit is
				// accepted.
				if (body_size_limit >= 0 && body_len > body_size_limit) {
					_queue_done(RESULT_BODY_SIZE_LIMIT_EXCEEDED, response_code, response_headers);
					return true;
				}
				if (!download_file.empty()) {
					file = FileAccess::open(download_file + ".tmp", FileAccess::WRITE);
					if (!file) {
						_queue_done(RESULT_DOWNLOAD_FILE_CANT_OPEN, response_code, response_headers);
						return true;
					}
				}
			}
			client->poll();
			// Polling can end the body or lose the connection; the next step then deals with the
			// new status.
			if (client->get_status() != HTTPClient::STATUS_BODY) {
				return false;
			}
			const PoolByteArray piece = client->read_response_body_chunk();
			downloaded += piece.size();
			if (file) {
				// A call that read a size line or a trailer has no bytes to store.
				if (piece.size() > 0) {
					const PoolByteArray::Read r = piece.read();
					file->store_buffer(r.ptr(), piece.size());
					if (file->get_error() != OK) {
						_queue_done(RESULT_DOWNLOAD_FILE_WRITE_ERROR, response_code, response_headers);
						return true;
					}
				}
			} else if (!_append_body(piece)) {
				// A body that cannot be held fails instead of arriving cut short.
				_queue_done(RESULT_REQUEST_FAILED, response_code, response_headers);
				return true;
			}
			if (body_size_limit >= 0 && downloaded > body_size_limit) {
				_queue_done(RESULT_BODY_SIZE_LIMIT_EXCEEDED, response_code, response_headers);
				return true;
			}
			if (body_len >= 0) {
				if (downloaded == body_len) {
					// With a download file the pieces never went to _append_body, so the signal
					// carries an empty body.
					_queue_done(RESULT_SUCCESS, response_code, response_headers, _take_body());
					return true;
				}
				return false;
			}
			if (client->get_status() == HTTPClient::STATUS_DISCONNECTED) {
				_queue_done(RESULT_SUCCESS, response_code, response_headers, _take_body());
				return true;
			}
			return false;
		}
		case HTTPClient::STATUS_CONNECTION_ERROR:
			_queue_done(RESULT_CONNECTION_ERROR);
			return true;
		case HTTPClient::STATUS_SSL_HANDSHAKE_ERROR:
			_queue_done(RESULT_SSL_HANDSHAKE_ERROR);
			return true;
	}
	ERR_FAIL_V(false);
}

void HTTPRequest::_request_done(int p_result, int p_code, const PoolStringArray &p_headers, const PoolByteArray &p_data) {
	// Comes before the signal, so that the worker is joined and requesting is clear, and a handler
	// can start the next request right away.
	cancel_request();
	emit_signal("request_completed", p_result, p_code, p_headers, p_data);
}

void HTTPRequest::_request_done_for(uint64_t p_generation, int p_result, int p_code, const PoolStringArray &p_headers,
		const PoolByteArray &p_data) {
	// If a result was queued under generation 5 and cancel_request raised it to 6 before this call
	// ran, the numbers differ and no signal is sent.
	if (p_generation != generation.load()) {
		return;
	}
	_request_done(p_result, p_code, p_headers, p_data);
}

void HTTPRequest::_timeout() {
	// Has to come first: it raises the generation, so a timeout result queued before it would be
	// dropped as stale.
	cancel_request();
	_queue_done(RESULT_TIMEOUT);
}

void HTTPRequest::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_INTERNAL_PROCESS: {
			if (use_threads) {
				return;
			}
			if (_update_connection()) {
				set_process_internal(false);
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Leaving the tree ends the request without a signal.
			if (requesting) {
				cancel_request();
			}
		} break;
		default:
			break;
	}
}

HTTPClient::Status HTTPRequest::get_http_client_status() const {
	return client->get_status();
}

// The worker owns the client during a request, so the node's own flag decides.
bool HTTPRequest::_is_guarded() const {
	if (requesting) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, BUSY_CONDITION);
		return true;
	}
	return false;
}

// A change during a request would send cancel_request down the wrong branch and leave the worker
// running.
void HTTPRequest::set_use_threads(bool p_use) {
	if (!_is_guarded()) {
		use_threads = p_use;
	}
}

void HTTPRequest::set_body_size_limit(int64_t p_bytes) {
	if (!_is_guarded()) {
		body_size_limit = p_bytes;
	}
}

void HTTPRequest::set_download_file(const String &p_file) {
	if (!_is_guarded()) {
		download_file = p_file;
	}
}

void HTTPRequest::set_download_chunk_size(int p_size) {
	if (!_is_guarded()) {
		client->set_read_chunk_size(p_size);
	}
}

int HTTPRequest::get_download_chunk_size() const {
	return client->get_read_chunk_size();
}

void HTTPRequest::set_timeout(int p_timeout) {
	ERR_FAIL_COND(p_timeout < 0);
	// Read when a request starts, so a running one keeps its timer; 0 means no time limit.
	timeout = p_timeout;
}

void HTTPRequest::register_methods() {
	const char *cls = get_class_static();
	ClassDB::bind_method("request", &HTTPRequest::request, PoolStringArray(), true, HTTPClient::METHOD_GET, String());
	ClassDB::bind_method("cancel_request", &HTTPRequest::cancel_request);
	ClassDB::bind_method("get_http_client_status", &HTTPRequest::get_http_client_status);
	ClassDB::bind_method("set_use_threads", &HTTPRequest::set_use_threads);
	ClassDB::bind_method("is_using_threads", &HTTPRequest::is_using_threads);
	ClassDB::bind_method("set_body_size_limit", &HTTPRequest::set_body_size_limit);
	ClassDB::bind_method("get_body_size_limit", &HTTPRequest::get_body_size_limit);
	ClassDB::bind_method("set_max_redirects", &HTTPRequest::set_max_redirects);
	ClassDB::bind_method("get_max_redirects", &HTTPRequest::get_max_redirects);
	ClassDB::bind_method("set_download_file", &HTTPRequest::set_download_file);
	ClassDB::bind_method("get_download_file", &HTTPRequest::get_download_file);
	ClassDB::bind_method("get_downloaded_bytes", &HTTPRequest::get_downloaded_bytes);
	ClassDB::bind_method("get_body_size", &HTTPRequest::get_body_size);
	ClassDB::bind_method("_redirect_request", &HTTPRequest::_redirect_request);
	ClassDB::bind_method("_request_done", &HTTPRequest::_request_done);
	// Bound because call_deferred finds it by name, as the timer's connection does with _timeout.
	ClassDB::bind_method("_request_done_for", &HTTPRequest::_request_done_for);
	ClassDB::bind_method("set_timeout", &HTTPRequest::set_timeout);
	ClassDB::bind_method("get_timeout", &HTTPRequest::get_timeout);
	ClassDB::bind_method("set_download_chunk_size", &HTTPRequest::set_download_chunk_size);
	ClassDB::bind_method("get_download_chunk_size", &HTTPRequest::get_download_chunk_size);
	ClassDB::bind_method("_timeout", &HTTPRequest::_timeout);

	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "download_file", PROPERTY_HINT_FILE), "set_download_file", "get_download_file");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "download_chunk_size", PROPERTY_HINT_RANGE, "256,16777216"), "set_download_chunk_size", "get_download_chunk_size");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_threads"), "set_use_threads", "is_using_threads");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "body_size_limit", PROPERTY_HINT_RANGE, "-1,2000000000"), "set_body_size_limit", "get_body_size_limit");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "max_redirects", PROPERTY_HINT_RANGE, "-1,64"), "set_max_redirects", "get_max_redirects");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "timeout", PROPERTY_HINT_RANGE, "0,86400"), "set_timeout", "get_timeout");

	ClassDB::add_signal(cls, MethodSignature("request_completed", PropertyInfo(Variant::INT, "result"), PropertyInfo(Variant::INT, "response_code"), PropertyInfo(Variant::POOL_STRING_ARRAY, "headers"), PropertyInfo(Variant::POOL_BYTE_ARRAY, "body")));

	// The index is bound as the value, so the names must stay in the order of the RESULT_ values,
	// with RESULT_TIMEOUT last.
	const char *const names[] = { "RESULT_SUCCESS", "RESULT_CHUNKED_BODY_SIZE_MISMATCH", "RESULT_CANT_CONNECT",
		"RESULT_CANT_RESOLVE", "RESULT_CONNECTION_ERROR", "RESULT_SSL_HANDSHAKE_ERROR", "RESULT_NO_RESPONSE",
		"RESULT_BODY_SIZE_LIMIT_EXCEEDED", "RESULT_REQUEST_FAILED", "RESULT_DOWNLOAD_FILE_CANT_OPEN",
		"RESULT_DOWNLOAD_FILE_WRITE_ERROR", "RESULT_REDIRECT_LIMIT_REACHED", "RESULT_TIMEOUT" };
	for (int i = 0; i <= RESULT_TIMEOUT; i++) {
		ClassDB::bind_integer_constant(cls, StringName(), names[i], i);
	}
}
