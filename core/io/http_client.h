#ifndef ZARVO_HTTP_CLIENT_H
#define ZARVO_HTTP_CLIENT_H

#include <atomic>
#include <memory>

#include "core/io/ip.h"
#include "core/io/stream_peer.h"
#include "core/io/stream_peer_tcp.h"
#include "core/reference.h"

// An HTTP/1.1 client over one connection, plain TCP or TLS, one request at a time. It has
// no thread: the owner calls poll() again and again and every call moves the connection
// one step (resolve, connect, handshake, read the response head); the body is read in
// pieces with read_response_body_chunk(). In blocking mode reads and writes wait on the
// connection in short steps and give up once the owner's stop flag is set.
class HTTPClient : public Reference {
	ZARVO_CLASS(HTTPClient, Reference);

public:
	enum ResponseCode {
		RESPONSE_CONTINUE = 100,
		RESPONSE_SWITCHING_PROTOCOLS = 101,
		RESPONSE_PROCESSING = 102,
		RESPONSE_OK = 200,
		RESPONSE_CREATED = 201,
		RESPONSE_ACCEPTED = 202,
		RESPONSE_NON_AUTHORITATIVE_INFORMATION = 203,
		RESPONSE_NO_CONTENT = 204,
		RESPONSE_RESET_CONTENT = 205,
		RESPONSE_PARTIAL_CONTENT = 206,
		RESPONSE_MULTI_STATUS = 207,
		RESPONSE_ALREADY_REPORTED = 208,
		RESPONSE_IM_USED = 226,
		RESPONSE_MULTIPLE_CHOICES = 300,
		RESPONSE_MOVED_PERMANENTLY = 301,
		RESPONSE_FOUND = 302,
		RESPONSE_SEE_OTHER = 303,
		RESPONSE_NOT_MODIFIED = 304,
		RESPONSE_USE_PROXY = 305,
		RESPONSE_SWITCH_PROXY = 306,
		RESPONSE_TEMPORARY_REDIRECT = 307,
		RESPONSE_PERMANENT_REDIRECT = 308,
		RESPONSE_BAD_REQUEST = 400,
		RESPONSE_UNAUTHORIZED = 401,
		RESPONSE_PAYMENT_REQUIRED = 402,
		RESPONSE_FORBIDDEN = 403,
		RESPONSE_NOT_FOUND = 404,
		RESPONSE_METHOD_NOT_ALLOWED = 405,
		RESPONSE_NOT_ACCEPTABLE = 406,
		RESPONSE_PROXY_AUTHENTICATION_REQUIRED = 407,
		RESPONSE_REQUEST_TIMEOUT = 408,
		RESPONSE_CONFLICT = 409,
		RESPONSE_GONE = 410,
		RESPONSE_LENGTH_REQUIRED = 411,
		RESPONSE_PRECONDITION_FAILED = 412,
		RESPONSE_REQUEST_ENTITY_TOO_LARGE = 413,
		RESPONSE_REQUEST_URI_TOO_LONG = 414,
		RESPONSE_UNSUPPORTED_MEDIA_TYPE = 415,
		RESPONSE_REQUESTED_RANGE_NOT_SATISFIABLE = 416,
		RESPONSE_EXPECTATION_FAILED = 417,
		RESPONSE_IM_A_TEAPOT = 418,
		RESPONSE_MISDIRECTED_REQUEST = 421,
		RESPONSE_UNPROCESSABLE_ENTITY = 422,
		RESPONSE_LOCKED = 423,
		RESPONSE_FAILED_DEPENDENCY = 424,
		RESPONSE_UPGRADE_REQUIRED = 426,
		RESPONSE_PRECONDITION_REQUIRED = 428,
		RESPONSE_TOO_MANY_REQUESTS = 429,
		RESPONSE_REQUEST_HEADER_FIELDS_TOO_LARGE = 431,
		RESPONSE_UNAVAILABLE_FOR_LEGAL_REASONS = 451,
		RESPONSE_INTERNAL_SERVER_ERROR = 500,
		RESPONSE_NOT_IMPLEMENTED = 501,
		RESPONSE_BAD_GATEWAY = 502,
		RESPONSE_SERVICE_UNAVAILABLE = 503,
		RESPONSE_GATEWAY_TIMEOUT = 504,
		RESPONSE_HTTP_VERSION_NOT_SUPPORTED = 505,
		RESPONSE_VARIANT_ALSO_NEGOTIATES = 506,
		RESPONSE_INSUFFICIENT_STORAGE = 507,
		RESPONSE_LOOP_DETECTED = 508,
		RESPONSE_NOT_EXTENDED = 510,
		RESPONSE_NETWORK_AUTH_REQUIRED = 511,
	};

	enum Method : int {
		METHOD_GET,
		METHOD_HEAD,
		METHOD_POST,
		METHOD_PUT,
		METHOD_DELETE,
		METHOD_OPTIONS,
		METHOD_TRACE,
		METHOD_CONNECT,
		METHOD_PATCH,
		METHOD_MAX
	};

	enum Status : int {
		STATUS_DISCONNECTED,
		STATUS_RESOLVING,
		STATUS_CANT_RESOLVE,
		STATUS_CONNECTING,
		STATUS_CANT_CONNECT,
		STATUS_CONNECTED,
		STATUS_REQUESTING,
		STATUS_BODY,
		STATUS_CONNECTION_ERROR,
		STATUS_SSL_HANDSHAKE_ERROR,
	};

	enum {
		HOST_MIN_LEN = 4,
		// A response head larger than this is taken as a broken or hostile server.
		MAX_RESPONSE_HEAD = 64 * 1024,
		// The longest a blocking read or write waits before it looks at the stop flag
		// again: how long an owner that stops a worker waits for it at most.
		BLOCKING_WAIT_STEP_MSEC = 100,
	};

private:
	Status status = STATUS_DISCONNECTED;
	IP::ResolverID resolving = IP::RESOLVER_INVALID_ID;
	int conn_port = -1;
	String conn_host;
	bool ssl = false;
	bool ssl_verify_host = false;
	bool blocking = false;
	bool handshaking = false;
	bool head_request = false;

	Vector<uint8_t> response_str;

	bool chunked = false;
	Vector<uint8_t> chunk;
	int chunk_left = 0;
	bool chunk_trailer_part = false;
	int body_size = -1;
	int body_left = 0;
	bool read_until_eof = false;

	Ref<StreamPeerTCP> tcp_connection;
	Ref<StreamPeer> connection;

	int response_num = 0;
	Vector<String> response_headers;
	int read_chunk_size = 65536;
	// Set by the owner, from any thread, to end a blocking wait; shared, so that neither
	// the owner nor this client can be left with a flag the other has freed.
	std::shared_ptr<const std::atomic<bool>> stop_flag;

	bool _is_stop_requested() const;
	Error _get_http_data(uint8_t *p_buffer, int p_bytes, int &r_received);
	Error _put_http_data(const uint8_t *p_data, int p_bytes);
	void _wait_connection(NetSocket::PollType p_type);
	Error _poll_connection_stream();
	Error _poll_handshake();
	Error _read_response_head();
	Error _send_request(Method p_method, const String &p_url, const Vector<String> &p_headers, const uint8_t *p_body,
			int p_body_size, bool p_text_body);

	Array _get_response_headers();
	Error _request_raw_bind(Method p_method, const String &p_url, const Vector<String> &p_headers,
			const PoolByteArray &p_body) {
		return request_raw(p_method, p_url, p_headers, p_body);
	}

protected:
	static void register_methods();

public:
	Error connect_to_host(const String &p_host, int p_port = -1, bool p_ssl = false, bool p_verify_host = true);
	void set_connection(const Ref<StreamPeer> &p_connection);
	Ref<StreamPeer> get_connection() const;

	Error request_raw(Method p_method, const String &p_url, const Vector<String> &p_headers, const PoolByteArray &p_body);
	Error request(Method p_method, const String &p_url, const Vector<String> &p_headers, const String &p_body = String());

	void close();

	bool has_response() const { return response_headers.size() != 0; }
	bool is_response_chunked() const { return chunked; }
	int get_response_code() const { return response_num; }
	Error get_response_headers(List<String> *r_response);
	Dictionary get_response_headers_as_dictionary();
	int get_response_body_length() const { return body_size; }

	PoolByteArray read_response_body_chunk();

	void set_read_chunk_size(int p_size);
	int get_read_chunk_size() const { return read_chunk_size; }

	void set_blocking_mode(bool p_enable) { blocking = p_enable; }
	bool is_blocking_mode_enabled() const { return blocking; }
	// A blocking read or write that finds p_flag set gives up: the connection is closed
	// and the client is left in STATUS_CONNECTION_ERROR. Without a flag it waits on.
	void set_stop_flag(const std::shared_ptr<const std::atomic<bool>> &p_flag) { stop_flag = p_flag; }

	Status get_status() const { return status; }

	Error poll();

	String query_string_from_dict(const Dictionary &p_dict);

	static bool _check_request_url(Method p_method, const String &p_url);

	HTTPClient();
	~HTTPClient() override;
};

#endif // ZARVO_HTTP_CLIENT_H
