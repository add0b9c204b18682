#ifndef ZARVO_HTTP_REQUEST_H
#define ZARVO_HTTP_REQUEST_H

// A node that runs one HTTP or HTTPS request at a time and reports it through
// "request_completed". The request is driven from the node's idle processing or from a
// worker thread; either way the completion reaches scripts on the main thread through a
// deferred call. 301 and 302 are followed up to a limit, the body can be limited in size,
// timed out, and streamed into a file (written as "<file>.tmp", renamed over the file only
// when the whole body came).

#include <atomic>
#include <memory>

#include "core/io/http_client.h"
#include "core/os/thread.h"
#include "scene/main/node.h"
#include "scene/main/node_part.h"

class FileAccess;
class Timer;

class HTTPRequest : public Node {
	ZARVO_CLASS(HTTPRequest, Node);

public:
	enum Result {
		RESULT_SUCCESS,
		RESULT_CHUNKED_BODY_SIZE_MISMATCH,
		RESULT_CANT_CONNECT,
		RESULT_CANT_RESOLVE,
		RESULT_CONNECTION_ERROR,
		RESULT_SSL_HANDSHAKE_ERROR,
		RESULT_NO_RESPONSE,
		RESULT_BODY_SIZE_LIMIT_EXCEEDED,
		RESULT_REQUEST_FAILED,
		RESULT_DOWNLOAD_FILE_CANT_OPEN,
		RESULT_DOWNLOAD_FILE_WRITE_ERROR,
		RESULT_REDIRECT_LIMIT_REACHED,
		RESULT_TIMEOUT
	};

private:
	bool requesting = false;
	String host;
	int port = 80;
	bool use_ssl = false;
	String request_path;
	bool validate_domain = false;
	HTTPClient::Method method = HTTPClient::METHOD_GET;
	Vector<String> custom_headers;
	String request_data;
	Ref<HTTPClient> client;
	bool request_sent = false;
	bool got_response = false;
	int response_code = 0;
	PoolStringArray response_headers;
	// Room is kept ahead of the bytes received; only the first body_used are the body.
	PoolByteArray body;
	int64_t body_used = 0;
	int64_t body_len = -1;
	std::atomic<int64_t> downloaded{ 0 };
	int redirections = 0;
	FileAccess *file = nullptr;
	String download_file;
	int64_t body_size_limit = -1;
	int max_redirects = 8;
	int timeout = 0;
	bool use_threads = false;
	Thread thread;
	// Read by the worker before every step and, through the client, between the waits of
	// its blocking reads and writes, so that a cancellation need not wait for the server.
	const std::shared_ptr<std::atomic<bool>> quit_requested = std::make_shared<std::atomic<bool>>(false);
	// Without it (a script freed it) a request has no timeout.
	NodePart<Timer> timer_part;
	// Moves on every start and cancellation: a completion queued for an older request
	// is dropped instead of ending the current one.
	std::atomic<uint64_t> generation{ 0 };

	Error _parse_url(const String &p_url);
	bool _update_connection();
	bool _handle_response(bool *r_ret);
	void _queue_done(int p_result, int p_code = 0, const PoolStringArray &p_headers = PoolStringArray(),
			const PoolByteArray &p_body = PoolByteArray());
	bool _append_body(const PoolByteArray &p_piece);
	PoolByteArray _take_body();
	void _close_file(bool p_whole);
	bool _is_guarded() const;
	static void _thread_func(void *p_userdata);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	Error request(const String &p_url, const Vector<String> &p_custom_headers = Vector<String>(),
			bool p_ssl_validate_domain = true, HTTPClient::Method p_method = HTTPClient::METHOD_GET,
			const String &p_request_data = "");
	void cancel_request();
	HTTPClient::Status get_http_client_status() const;

	void set_use_threads(bool p_use);
	bool is_using_threads() const { return use_threads; }
	void set_body_size_limit(int64_t p_bytes);
	int64_t get_body_size_limit() const { return body_size_limit; }
	void set_max_redirects(int p_max) { max_redirects = p_max; }
	int get_max_redirects() const { return max_redirects; }
	void set_download_file(const String &p_file);
	String get_download_file() const { return download_file; }
	void set_download_chunk_size(int p_size);
	int get_download_chunk_size() const;
	void set_timeout(int p_timeout);
	int get_timeout() const { return timeout; }
	int64_t get_downloaded_bytes() const { return downloaded; }
	int64_t get_body_size() const { return body_len; }

	void _redirect_request(const String &p_url) { (void)p_url; }
	void _request_done(int p_result, int p_code, const PoolStringArray &p_headers, const PoolByteArray &p_data);
	void _request_done_for(uint64_t p_generation, int p_result, int p_code, const PoolStringArray &p_headers,
			const PoolByteArray &p_data);
	void _timeout();

	HTTPRequest();
	~HTTPRequest() override;
};

#endif // ZARVO_HTTP_REQUEST_H
