/*
 * Speaks HTTP/1.1 over a TCP, TLS or caller-supplied stream as a state machine kept in status.
 * connect_to_host only starts a connection; repeated poll calls carry it through name lookup, TCP
 * connect and TLS handshake to STATUS_CONNECTED, where one request may be sent. Further polls
 * gather the response head, then read_response_body_chunk hands out the body and returns the
 * client to STATUS_CONNECTED for the next request. Reads and writes go through two helpers that
 * either take what is ready or, in blocking mode, wait in short steps. close resets the state of
 * the exchange, so failure paths call it first and set their own status afterwards.
 */
#include "core/io/http_client.h"

#include <climits>
#include <cstring>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/io/stream_peer_ssl.h"
#include "core/os/os.h"

// The version text of the runtime (major.minor.status.build) that servers see.
static const char *const USER_AGENT_VERSION = "3.4.beta.official";

// Indexed by Method when the request line is built, so the order must follow the enum.
static const char *const METHOD_NAMES[HTTPClient::METHOD_MAX] = { "GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS",
	"TRACE", "CONNECT", "PATCH" };

// Request lines and header lines are built by concatenation: a CR or LF inside a part
// given by the caller or the server's host text would let it write lines of its own.
static bool has_control_characters(const String &p_text) {
	for (int i = 0; i < p_text.length(); i++) {
		const CharType c = p_text[i];
		// This also refuses a tab (9), not just CR (13) and LF (10).
		if (c < 32 || c == 127) {
			return true;
		}
	}
	return false;
}

static bool ends_with_bytes(const Vector<uint8_t> &p_buffer, const char *p_tail) {
	const int n = int(strlen(p_tail));
	const int size = p_buffer.size();
	// Without this test a buffer shorter than the tail would make the pointer below start before
	// the buffer.
	if (size < n) {
		return false;
	}
	return memcmp(p_buffer.ptr() + size - n, p_tail, size_t(n)) == 0;
}

HTTPClient::HTTPClient() {
	// The one TCP peer is made here and reused by every later connection; the other methods use it
	// without a null test.
	tcp_connection.create_new();
}

HTTPClient::~HTTPClient() {
	// A pending name query holds one of the resolver's few slots until it is erased.
	close();
}

// OK means the attempt has begun, not that the host was reached: the caller goes on with poll
// until status is STATUS_CONNECTED or a failure.
Error HTTPClient::connect_to_host(const String &p_host, int p_port, bool p_ssl, bool p_verify_host) {
	close();

	conn_port = p_port;
	conn_host = p_host;
	ssl = p_ssl;
	ssl_verify_host = p_verify_host;

	const String host_lower = conn_host.to_lower();
	if (host_lower.begins_with("http://")) {
		conn_host = conn_host.substr(7, conn_host.length() - 7);
	} else if (host_lower.begins_with("https://")) {
		ssl = true;
		conn_host = conn_host.substr(8, conn_host.length() - 8);
	}

	ERR_FAIL_COND_V(conn_host.length() < HOST_MIN_LEN, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V_MSG(has_control_characters(conn_host), ERR_INVALID_PARAMETER,
			"Host names may not hold control characters.");
	if (ssl && !StreamPeerSSL::is_available()) {
		status = STATUS_CANT_CONNECT;
		ERR_FAIL_V_MSG(ERR_UNAVAILABLE, "No TLS backend is registered: HTTPS connections are not available.");
	}

	// A negative port asks for the default, chosen only now because the scheme prefix may have
	// switched TLS on.
	if (conn_port < 0) {
		conn_port = ssl ? 443 : 80;
	}

	// Reads and writes use connection. It starts as the bare TCP peer, and _poll_handshake puts
	// the TLS peer in its place.
	connection = tcp_connection;

	// A literal address needs no lookup and goes straight to connecting. A name is queued with the
	// resolver, and poll opens the TCP connection once the answer is there.
	if (conn_host.is_valid_ip_address()) {
		const Error err = tcp_connection->connect_to_host(IP_Address(conn_host), conn_port);
		if (err) {
			status = STATUS_CANT_CONNECT;
			return err;
		}
		status = STATUS_CONNECTING;
	} else {
		if (!IP::get_singleton()) {
			status = STATUS_CANT_RESOLVE;
			ERR_FAIL_V_MSG(ERR_UNAVAILABLE, "No host name resolver is installed.");
		}
		resolving = IP::get_singleton()->resolve_hostname_queue_item(conn_host);
		status = STATUS_RESOLVING;
	}
	return OK;
}

void HTTPClient::set_connection(const Ref<StreamPeer> &p_connection) {
	ERR_FAIL_COND(p_connection.is_null());
	if (ssl) {
		// After a TLS connect_to_host, only a TLS stream may be put in, so that a request meant
		// for HTTPS does not go out in the clear.
		ERR_FAIL_NULL(Object::cast_to<StreamPeerSSL>(p_connection.ptr()));
	}
	// Handing back the stream already in use must not disturb a response that is being read.
	if (connection == p_connection) {
		return;
	}
	// close drops the current stream, so it has to run before the new one is stored. The new
	// stream counts as connected at once and can take a request without a poll.
	close();
	connection = p_connection;
	status = STATUS_CONNECTED;
}

Ref<StreamPeer> HTTPClient::get_connection() const {
	return connection;
}

// Ends the connection and forgets the response, including unread headers. conn_host, conn_port and
// ssl are kept, and _send_request still builds the Host line from them after set_connection. The
// status becomes STATUS_DISCONNECTED, so a caller that wants to leave an error status must set it
// after this call.
void HTTPClient::close() {
	if (tcp_connection->get_status() != StreamPeerTCP::STATUS_NONE) {
		tcp_connection->disconnect_from_host();
	}
	connection.unref();
	status = STATUS_DISCONNECTED;
	head_request = false;
	if (resolving != IP::RESOLVER_INVALID_ID && IP::get_singleton()) {
		IP::get_singleton()->erase_resolve_item(resolving);
	}
	resolving = IP::RESOLVER_INVALID_ID;
	response_headers.clear();
	response_str.clear();
	// -1 means that no length was announced, which is different from an announced length of 0.
	body_size = -1;
	body_left = 0;
	// Bytes of a chunk or size line read before the close would be taken as the start
	// of the next response's first size line.
	chunk.clear();
	chunk_left = 0;
	chunk_trailer_part = false;
	read_until_eof = false;
	response_num = 0;
	handshaking = false;
}

// Waits one step until the connection is ready for p_type. The client's own socket is
// waited on when it carries the connection (directly or under TLS); a stream handed over
// by the owner has no socket this client can see, so it is given a moment instead.
void HTTPClient::_wait_connection(NetSocket::PollType p_type) {
	StreamPeerTCP *tcp = Object::cast_to<StreamPeerTCP>(connection.ptr());
	if (!tcp && Object::cast_to<StreamPeerSSL>(connection.ptr()) &&
			tcp_connection->get_status() == StreamPeerTCP::STATUS_CONNECTED) {
		tcp = tcp_connection.ptr();
	}
	if (tcp) {
		tcp->wait(p_type, BLOCKING_WAIT_STEP_MSEC);
	} else {
		OS::get_singleton()->delay_usec(1000);
	}
}

bool HTTPClient::_is_stop_requested() const {
	// Without a flag from the owner, no stop is ever requested.
	return stop_flag && stop_flag->load(std::memory_order_acquire);
}

// In blocking mode a server that stops talking would hold the caller for as long as it
// likes; the stop flag is looked at before every read, so an owner on another thread
// gets the caller back within one wait step.
Error HTTPClient::_get_http_data(uint8_t *p_buffer, int p_bytes, int &r_received) {
	// Outside blocking mode this may return OK with 0 bytes, which callers take as "nothing yet".
	// In blocking mode OK means that all p_bytes arrived; a stop gives ERR_SKIP, with r_received
	// telling how much came before it.
	if (!blocking) {
		return connection->get_partial_data(p_buffer, p_bytes, r_received);
	}
	r_received = 0;
	Error err = OK;
	while (r_received < p_bytes) {
		if (_is_stop_requested()) {
			return ERR_SKIP;
		}
		int read = 0;
		err = connection->get_partial_data(p_buffer + r_received, p_bytes - r_received, read);
		if (err == OK) {
			r_received += read;
			if (read == 0) {
				_wait_connection(NetSocket::POLL_READ);
			}
		} else if (err == ERR_FILE_EOF) {
			// The end of the stream can arrive together with last bytes, so they are counted
			// before the error is returned.
			r_received += read;
			return err;
		} else {
			return err;
		}
	}
	return err;
}

// A blocking write goes out in steps for the same reason: a server that reads nothing
// fills the socket's buffer, and a write waiting on it must still see the stop flag.
Error HTTPClient::_put_http_data(const uint8_t *p_data, int p_bytes) {
	if (!blocking) {
		return connection->put_data(p_data, p_bytes);
	}
	int total = 0;
	while (total < p_bytes) {
		if (_is_stop_requested()) {
			return ERR_SKIP;
		}
		int sent = 0;
		const Error err = connection->put_partial_data(p_data + total, p_bytes - total, sent);
		if (err != OK) {
			return err;
		}
		total += sent;
		// Nothing accepted means the stream has no room at the moment; waiting here keeps the loop
		// from spinning.
		if (sent == 0) {
			_wait_connection(NetSocket::POLL_WRITE);
		}
	}
	return OK;
}

// With TLS the TLS peer is asked (its poll moves records along); a plain TCP connection,
// ours or one the owner handed over, tells its own state. Other streams carry no
// connection state and count as connected.
Error HTTPClient::_poll_connection_stream() {
	// A body that runs until the close ends with the connection, and only the body reader
	// can tell the server's close (the end of the body) from a broken connection (a reset,
	// a TLS connection cut without its close notification) by what its read returns.
	// Judged here, a close that came after the last read would be taken as broken.
	if (status == STATUS_BODY && read_until_eof) {
		return OK;
	}
	bool broken = false;
	if (StreamPeerSSL *tls = Object::cast_to<StreamPeerSSL>(connection.ptr())) {
		tls->poll();
		broken = tls->get_status() != StreamPeerSSL::STATUS_CONNECTED;
	} else if (StreamPeerTCP *tcp = Object::cast_to<StreamPeerTCP>(connection.ptr())) {
		broken = tcp->get_status() != StreamPeerTCP::STATUS_CONNECTED;
	} else if (connection.is_null()) {
		broken = true;
	}
	if (broken) {
		status = STATUS_CONNECTION_ERROR;
		return ERR_CONNECTION_ERROR;
	}
	return OK;
}

// Runs once the TCP connection stands, and again on each poll until the handshake ends. status
// stays STATUS_CONNECTING all the while; handshaking tells the first call, which creates the TLS
// peer, from the later ones, which only move it on.
Error HTTPClient::_poll_handshake() {
	Ref<StreamPeerSSL> tls;
	if (!handshaking) {
		tls = Ref<StreamPeerSSL>(StreamPeerSSL::create());
		if (tls.is_null()) {
			close();
			status = STATUS_SSL_HANDSHAKE_ERROR;
			ERR_FAIL_V_MSG(ERR_CANT_CONNECT, "No TLS backend is registered: the TLS handshake cannot start.");
		}
		// A blocking handshake would hold the caller inside poll for as long as the server takes.
		tls->set_blocking_handshake_enabled(false);
		const Error err = tls->connect_to_stream(tcp_connection, ssl_verify_host, conn_host);
		if (err != OK) {
			close();
			status = STATUS_SSL_HANDSHAKE_ERROR;
			return ERR_CANT_CONNECT;
		}
		// Kept from the first step on, because the next poll finds the TLS peer again through
		// connection.
		connection = tls;
		handshaking = true;
	} else {
		tls = Ref<StreamPeerSSL>(Object::cast_to<StreamPeerSSL>(connection.ptr()));
		if (tls.is_null()) {
			close();
			status = STATUS_SSL_HANDSHAKE_ERROR;
			return ERR_CANT_CONNECT;
		}
		tls->poll();
	}

	// The first call comes through here too, so a handshake that finishes or fails at once is seen
	// without another poll.
	switch (tls->get_status()) {
		case StreamPeerSSL::STATUS_CONNECTED:
			handshaking = false;
			status = STATUS_CONNECTED;
			return OK;
		case StreamPeerSSL::STATUS_HANDSHAKING:
			return OK;
		default:
			close();
			status = STATUS_SSL_HANDSHAKE_ERROR;
			return ERR_CANT_CONNECT;
	}
}

// Takes one step and returns. OK only says that nothing failed, so callers must look at status to
// see how far the client has come. Failed states repeat their error until close or a new
// connection resets them.
Error HTTPClient::poll() {
	switch (status) {
		case STATUS_DISCONNECTED:
			return ERR_UNCONFIGURED;
		case STATUS_RESOLVING: {
			ERR_FAIL_COND_V(resolving == IP::RESOLVER_INVALID_ID, ERR_BUG);
			if (!IP::get_singleton()) {
				close();
				status = STATUS_CANT_RESOLVE;
				return ERR_CANT_RESOLVE;
			}
			const IP::ResolverStatus rstatus = IP::get_singleton()->get_resolve_item_status(resolving);
			switch (rstatus) {
				case IP::RESOLVER_STATUS_WAITING:
					return OK;
				case IP::RESOLVER_STATUS_DONE: {
					// The address is read before the item is erased, since the id is given up with
					// the erase.
					const IP_Address host = IP::get_singleton()->get_resolve_item_address(resolving);
					const Error err = tcp_connection->connect_to_host(host, conn_port);
					IP::get_singleton()->erase_resolve_item(resolving);
					resolving = IP::RESOLVER_INVALID_ID;
					status = err == OK ? STATUS_CONNECTING : STATUS_CANT_CONNECT;
					return err;
				}
				case IP::RESOLVER_STATUS_NONE:
				case IP::RESOLVER_STATUS_ERROR:
				default:
					// The id is cleared right after the erase, so that close below does not erase
					// the same item a second time.
					IP::get_singleton()->erase_resolve_item(resolving);
					resolving = IP::RESOLVER_INVALID_ID;
					close();
					status = STATUS_CANT_RESOLVE;
					return ERR_CANT_RESOLVE;
			}
		}
		case STATUS_CANT_RESOLVE:
			return ERR_CANT_RESOLVE;
		case STATUS_CONNECTING: {
			switch (tcp_connection->get_status()) {
				case StreamPeerTCP::STATUS_CONNECTING:
					return OK;
				case StreamPeerTCP::STATUS_CONNECTED:
					// An open TCP connection is only half the way with TLS: status must not become
					// STATUS_CONNECTED before the handshake is done, or a request could be sent
					// too early.
					if (ssl) {
						return _poll_handshake();
					}
					status = STATUS_CONNECTED;
					return OK;
				case StreamPeerTCP::STATUS_NONE:
				case StreamPeerTCP::STATUS_ERROR:
				default:
					close();
					status = STATUS_CANT_CONNECT;
					return ERR_CANT_CONNECT;
			}
		}
		case STATUS_CANT_CONNECT:
			return ERR_CANT_CONNECT;
		case STATUS_CONNECTED:
		case STATUS_BODY:
			return _poll_connection_stream();
		case STATUS_REQUESTING:
			return _read_response_head();
		case STATUS_CONNECTION_ERROR:
		case STATUS_SSL_HANDSHAKE_ERROR:
			return ERR_CONNECTION_ERROR;
	}
	return ERR_BUG;
}

// A Content-Length value: decimal digits only, within the body size this client keeps.
static bool parse_content_length(const String &p_text, int &r_length) {
	// An empty value is refused here; signs and inner spaces fail the digit test below.
	if (p_text.empty()) {
		return false;
	}
	int64_t value = 0;
	for (int i = 0; i < p_text.length(); i++) {
		const CharType c = p_text[i];
		if (c < '0' || c > '9') {
			return false;
		}
		value = value * 10 + (c - '0');
		// Checked after each digit, so value is at most INT_MAX before the next multiplication and
		// cannot overflow 64 bits. "2147483648" is refused at its last digit.
		if (value > INT_MAX) {
			return false;
		}
	}
	r_length = int(value);
	return true;
}

// Collects the head in response_str, across several polls if need be, then parses it and decides
// from it how the body will be delimited.
Error HTTPClient::_read_response_head() {
	// One head at a time, until a final one.
	for (;;) {
		while (true) {
			// One byte at a time, so that reading stops exactly at the blank line and the first
			// body byte stays in the stream for read_response_body_chunk.
			uint8_t byte;
			int rec = 0;
			const Error err = _get_http_data(&byte, 1, rec);
			if (err != OK) {
				close();
				status = STATUS_CONNECTION_ERROR;
				return ERR_CONNECTION_ERROR;
			}
			// Nothing more has arrived: the bytes so far stay in response_str and the next poll
			// goes on from there.
			if (rec == 0) {
				return OK;
			}
			response_str.push_back(byte);
			// Heads whose lines end in a bare LF are accepted as well as those with CR LF.
			if (ends_with_bytes(response_str, "\n\n") || ends_with_bytes(response_str, "\r\n\r\n")) {
				break;
			}
			// Bounds the memory taken by a server that never sends the blank line.
			if (response_str.size() > MAX_RESPONSE_HEAD) {
				close();
				status = STATUS_CONNECTION_ERROR;
				ERR_FAIL_V_MSG(ERR_CONNECTION_ERROR, "The response head is larger than " + String::from_int64(MAX_RESPONSE_HEAD) + " bytes.");
			}
		}

		// parse_utf8 is given no length below, so the bytes need a terminator.
		response_str.push_back(0);
		String response;
		response.parse_utf8(reinterpret_cast<const char *>(response_str.ptr()));
		const Vector<String> responses = response.split("\n");

		// Everything the previous head set is reset, whether it belonged to an earlier response or
		// to an interim head read in this same call.
		chunked = false;
		chunk.clear();
		chunk_trailer_part = false;
		chunk_left = 0;
		body_size = -1;
		body_left = 0;
		read_until_eof = false;
		response_str.clear();
		response_headers.clear();
		// Stands when the first line does not begin with "HTTP"; that line is then kept among the
		// headers.
		response_num = RESPONSE_OK;

		// Only noted in the loop and judged after it, so a bad length in an interim head, which is
		// thrown away, does not end the connection.
		bool bad_length = false;
		for (int i = 0; i < responses.size(); i++) {
			// Splitting at LF leaves a CR at the end of each line, which the strip removes; the
			// blank lines at the end become empty and are skipped.
			const String header = responses[i].strip_edges();
			const String s = header.to_lower();
			if (s.length() == 0) {
				continue;
			}
			if (s.begins_with("content-length:")) {
				const String value = s.substr(s.find(":") + 1, s.length()).strip_edges();
				int length = 0;
				if (parse_content_length(value, length)) {
					body_size = length;
					body_left = length;
				} else {
					bad_length = true;
				}
			} else if (s.begins_with("transfer-encoding:")) {
				const String encoding = header.substr(header.find(":") + 1, header.length()).strip_edges();
				if (encoding.to_lower() == "chunked") {
					chunked = true;
				}
			}

			if (i == 0 && responses[i].begins_with("HTTP")) {
				// "HTTP/1.1 404 Not Found" splits into fields of which the second gives 404. A
				// status line without a second field gives 0.
				const Vector<String> fields = responses[i].split(" ");
				response_num = fields.size() > 1 ? fields[1].to_int() : 0;
			} else {
				response_headers.push_back(header);
			}
		}

		// An interim head ("100 Continue" and the like) is followed by the real one; only
		// "101 Switching Protocols" ends the exchange.
		if (response_num >= 100 && response_num < 200 && response_num != 101) {
			response_headers.clear();
			continue;
		}

		if (bad_length) {
			// Without a length it can trust, the client cannot know where this body ends and
			// the next response begins.
			close();
			status = STATUS_CONNECTION_ERROR;
			ERR_FAIL_V_MSG(ERR_CONNECTION_ERROR, "The response announced an invalid Content-Length.");
		}

		// Informational, "No Content" and "Not Modified" responses never carry a body.
		const bool bodiless = head_request || (response_num >= 100 && response_num < 200) || response_num == 204 ||
				response_num == 304;
		if (head_request) {
			// A HEAD response has no body, whatever coding its head names: waiting for a
			// chunk-size line would read the next response as one.
			body_size = 0;
			body_left = 0;
			chunked = false;
			// STATUS_BODY with nothing left to read: the next read_response_body_chunk returns an
			// empty array and moves on to STATUS_CONNECTED. A "Content-Length: 0" response takes
			// the same path.
			status = STATUS_BODY;
		} else if (body_size != -1 || chunked) {
			status = STATUS_BODY;
		} else if (bodiless) {
			// There is no body to fetch, so the next request may follow at once; the code and
			// headers can still be read.
			status = STATUS_CONNECTED;
		} else {
			// Neither a length nor chunks: the body runs until the server closes, whether or
			// not it said "Connection: close"; taking it as empty would read the body as the
			// next response.
			read_until_eof = true;
			status = STATUS_BODY;
		}
		return OK;

	}
}

// CONNECT takes "host:port", with the first colon neither first nor last: in "host:443" it is at 4
// of 8 characters. OPTIONS may also use "*". Everything else needs a path or a full URL.
bool HTTPClient::_check_request_url(Method p_method, const String &p_url) {
	switch (p_method) {
		case METHOD_CONNECT: {
			const int pos = p_url.find(":");
			return pos > 0 && pos < p_url.length() - 1;
		}
		case METHOD_OPTIONS:
			if (p_url == "*") {
				return true;
			}
			[[fallthrough]];
		default:
			return p_url.begins_with("/") || p_url.begins_with("http://") || p_url.begins_with("https://");
	}
}

Error HTTPClient::_send_request(Method p_method, const String &p_url, const Vector<String> &p_headers,
		const uint8_t *p_body, int p_body_size, bool p_text_body) {
	(void)p_text_body;
	ERR_FAIL_INDEX_V(p_method, METHOD_MAX, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(!_check_request_url(p_method, p_url), ERR_INVALID_PARAMETER);
	// Only one exchange runs at a time: the previous response must have been read to its end,
	// which is what brings the status back to STATUS_CONNECTED.
	ERR_FAIL_COND_V(status != STATUS_CONNECTED, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(connection.is_null(), ERR_INVALID_DATA);
	ERR_FAIL_COND_V_MSG(has_control_characters(p_url), ERR_INVALID_PARAMETER,
			"Request URLs may not hold control characters.");
	for (int i = 0; i < p_headers.size(); i++) {
		ERR_FAIL_COND_V_MSG(has_control_characters(p_headers[i]), ERR_INVALID_PARAMETER,
				"Request header lines may not hold control characters.");
	}

	String request = String(METHOD_NAMES[p_method]) + " " + p_url + " HTTP/1.1\r\n";
	bool add_host = true;
	// The length line is added only for a body that is not empty; for an empty one the caller's
	// headers decide whether it is sent.
	bool add_clen = p_body_size > 0;
	bool add_uagent = true;
	bool add_accept = true;
	for (int i = 0; i < p_headers.size(); i++) {
		request += p_headers[i] + "\r\n";
		// A caller's line replaces the default one. findn ignores case, so "host:" counts too, and
		// the result must be 0 so that only the start of the line matches.
		if (add_host && p_headers[i].findn("Host:") == 0) {
			add_host = false;
		}
		if (add_clen && p_headers[i].findn("Content-Length:") == 0) {
			add_clen = false;
		}
		if (add_uagent && p_headers[i].findn("User-Agent:") == 0) {
			add_uagent = false;
		}
		if (add_accept && p_headers[i].findn("Accept:") == 0) {
			add_accept = false;
		}
	}
	if (add_host) {
		// The port is left out when it is the scheme's default: 443 with TLS and 80 without. TLS
		// on port 8443 gives the host followed by ":8443".
		if ((ssl && conn_port == 443) || (!ssl && conn_port == 80)) {
			request += "Host: " + conn_host + "\r\n";
		} else {
			request += "Host: " + conn_host + ":" + String::from_int64(conn_port) + "\r\n";
		}
	}
	if (add_clen) {
		request += "Content-Length: " + String::from_int64(p_body_size) + "\r\n";
	}
	if (add_uagent) {
		request += String("User-Agent: ZarvoEngine/") + USER_AGENT_VERSION + " (" + OS::get_singleton()->get_name() +
				")\r\n";
	}
	if (add_accept) {
		request += "Accept: */*\r\n";
	}
	request += "\r\n";

	// Sizes are taken from the encoded bytes, since a character outside ASCII needs more than one
	// byte.
	const ByteString head = request.utf8();
	Vector<uint8_t> data;
	// Head and body go into one buffer, so a single call sends both.
	data.resize(head.length() + p_body_size);
	memcpy(data.ptrw(), head.get_data(), size_t(head.length()));
	if (p_body_size > 0) {
		memcpy(data.ptrw() + head.length(), p_body, size_t(p_body_size));
	}

	const Error err = _put_http_data(data.ptr(), data.size());
	if (err) {
		// Part of the request may already be out, and the server would take anything sent next as
		// the rest of it, so the connection is given up. A requested stop ends here as well.
		close();
		status = STATUS_CONNECTION_ERROR;
		return err;
	}
	status = STATUS_REQUESTING;
	// The head of a HEAD response can announce a length although no body follows, so
	// _read_response_head has to know the method that was used.
	head_request = p_method == METHOD_HEAD;
	return OK;
}

Error HTTPClient::request_raw(Method p_method, const String &p_url, const Vector<String> &p_headers,
		const PoolByteArray &p_body) {
	// Held until _send_request returns, because the pointer it gives is used there.
	PoolByteArray::Read r = p_body.read();
	return _send_request(p_method, p_url, p_headers, r.ptr(), p_body.size(), false);
}

Error HTTPClient::request(Method p_method, const String &p_url, const Vector<String> &p_headers, const String &p_body) {
	const ByteString body = p_body.utf8();
	return _send_request(p_method, p_url, p_headers, reinterpret_cast<const uint8_t *>(body.get_data()), body.length(),
			true);
}

// Hands the lines over and empties the store: a second call for the same response fails with
// ERR_INVALID_PARAMETER. The array and dictionary forms go through here, so only the first of the
// three gets the headers.
Error HTTPClient::get_response_headers(List<String> *r_response) {
	if (!response_headers.size()) {
		return ERR_INVALID_PARAMETER;
	}
	for (int i = 0; i < response_headers.size(); i++) {
		r_response->push_back(response_headers[i]);
	}
	response_headers.clear();
	return OK;
}

Array HTTPClient::_get_response_headers() {
	List<String> headers;
	get_response_headers(&headers);
	Array ret;
	for (const List<String>::Element *E = headers.front(); E; E = E->next()) {
		ret.push_back(E->get());
	}
	return ret;
}

Dictionary HTTPClient::get_response_headers_as_dictionary() {
	List<String> headers;
	get_response_headers(&headers);
	Dictionary ret;
	for (const List<String>::Element *E = headers.front(); E; E = E->next()) {
		const String &s = E->get();
		// Split at the first colon, so "Date: 10:20:30" gives the value "10:20:30". Lines without
		// a colon are skipped, and of several lines with the same name the last one stays.
		const int sp = s.find(":");
		if (sp == -1) {
			continue;
		}
		const String key = s.substr(0, sp).strip_edges();
		const String value = s.substr(sp + 1, s.length()).strip_edges();
		ret[key] = value;
	}
	return ret;
}

// Returns the next piece of the body. An empty result does not mean the end, since data may just
// not have arrived; status tells, by leaving STATUS_BODY. A chunked body moves between three
// phases: size line, data, and the trailer after the zero-size chunk. chunk and chunk_left carry
// unfinished work over to the next call.
PoolByteArray HTTPClient::read_response_body_chunk() {
	ERR_FAIL_COND_V(status != STATUS_BODY, PoolByteArray());

	PoolByteArray ret;
	Error err = OK;

	if (chunked) {
		while (true) {
			if (chunk_trailer_part) {
				uint8_t b;
				int rec = 0;
				err = _get_http_data(&b, 1, rec);
				// Leaves the loop both when nothing is ready and on an error; err tells the two
				// apart after the loop.
				if (rec == 0) {
					break;
				}
				chunk.push_back(b);
				if (ends_with_bytes(chunk, "\r\n")) {
					// A line holding only CR LF ends the trailer and with it the body. Longer
					// trailer lines are dropped.
					if (chunk.size() == 2) {
						chunk_trailer_part = false;
						status = STATUS_CONNECTED;
						chunk.clear();
						break;
					}
					chunk.clear();
				}
			} else if (chunk_left == 0) {
				uint8_t b;
				int rec = 0;
				err = _get_http_data(&b, 1, rec);
				if (rec == 0) {
					break;
				}
				chunk.push_back(b);
				// Stops a size line that never ends from growing the buffer without limit.
				if (chunk.size() > 32) {
					ERR_PRINT("HTTP Invalid chunk hex len");
					status = STATUS_CONNECTION_ERROR;
					break;
				}
				if (chunk.size() > 2 && ends_with_bytes(chunk, "\r\n")) {
					int len = 0;
					bool bad = false;
					for (int i = 0; i < chunk.size() - 2; i++) {
						const char c = char(chunk[i]);
						int v = 0;
						if (c >= '0' && c <= '9') {
							v = c - '0';
						} else if (c >= 'a' && c <= 'f') {
							v = c - 'a' + 10;
						} else if (c >= 'A' && c <= 'F') {
							v = c - 'A' + 10;
						} else {
							ERR_PRINT("HTTP Chunk len not in hex!!");
							bad = true;
							break;
						}
						// Each hex digit shifts in four bits: "1a" gives 1, then 26. The limit is
						// tested per digit, so len is at most 1 << 24 before the next shift and
						// stays within an int. "1000000" is just accepted.
						len <<= 4;
						len |= v;
						if (len > (1 << 24)) {
							ERR_PRINT("HTTP Chunk too big!! >16mb");
							bad = true;
							break;
						}
					}
					if (bad) {
						status = STATUS_CONNECTION_ERROR;
						break;
					}
					if (len == 0) {
						// The cleared buffer now collects trailer lines. This call returns no
						// data, and the trailer is read from the next call on.
						chunk_trailer_part = true;
						chunk.clear();
						break;
					}
					// The CR LF after the data is read along with it, so a chunk of 26 bytes needs
					// 28. The buffer that held the size line now takes the data, and the loop goes
					// straight on to it.
					chunk_left = len + 2;
					chunk.resize(chunk_left);
				}
			} else {
				int rec = 0;
				// The write position follows from what is missing: with 20 of 28 bytes still to
				// come, reading goes on at offset 8.
				err = _get_http_data(chunk.ptrw() + chunk.size() - chunk_left, chunk_left, rec);
				if (rec == 0) {
					break;
				}
				chunk_left -= rec;
				if (chunk_left == 0) {
					if (chunk[chunk.size() - 2] != '\r' || chunk[chunk.size() - 1] != '\n') {
						ERR_PRINT("HTTP Invalid chunk terminator (not \\r\\n)");
						status = STATUS_CONNECTION_ERROR;
						break;
					}
					// A chunk is handed out only when whole and without its CR LF, so its size is
					// set by the server and not by read_chunk_size.
					ret.resize(chunk.size() - 2);
					PoolByteArray::Write w = ret.write();
					memcpy(w.ptr(), chunk.ptr(), size_t(chunk.size() - 2));
					chunk.clear();
				}
				break;
			}
		}
	} else {
		// With a known length the request never goes past the body, whose end may be followed by
		// the next response. With 300 bytes left and a chunk size of 256, two calls return 256 and
		// 44.
		int to_read = !read_until_eof ? MIN(body_left, read_chunk_size) : read_chunk_size;
		ret.resize(to_read);
		int total = 0;
		{
			PoolByteArray::Write w = ret.write();
			while (to_read > 0) {
				int rec = 0;
				err = _get_http_data(w.ptr() + total, to_read, rec);
				if (rec <= 0) {
					break;
				}
				total += rec;
				to_read -= rec;
				if (!read_until_eof) {
					body_left -= rec;
				}
				if (err != OK) {
					break;
				}
			}
		}
		// Cut down to what really arrived, so that the caller gets no filler bytes.
		if (total != ret.size()) {
			ret.resize(total);
		}
	}

	if (err != OK) {
		// close resets status and the body counters but not chunked, which the test below still
		// needs. Data already placed in ret is returned even so.
		close();
		if (err != ERR_FILE_EOF) {
			status = STATUS_CONNECTION_ERROR;
		} else if (chunked) {
			// A chunked body is whole only with its zero-size chunk and the empty line after
			// the trailer, and the reader stops there; an end of the connection before that
			// is an answer cut short, not the end of one.
			ERR_PRINT("HTTP chunked body cut short: the connection ended before the last chunk and trailer.");
			status = STATUS_CONNECTION_ERROR;
		} else {
			// For a body that runs until the close this is the normal end, so it is not reported
			// as an error.
			status = STATUS_DISCONNECTED;
		}
	} else if (body_left == 0 && !chunked && !read_until_eof) {
		// The announced length has been read in full, and the connection can take another request.
		status = STATUS_CONNECTED;
	}
	return ret;
}

void HTTPClient::set_read_chunk_size(int p_size) {
	// 1 << 24 is 16777216, the upper bound of the range given for the property in
	// register_methods; the two should change together.
	ERR_FAIL_COND(p_size < 256 || p_size > (1 << 24));
	read_chunk_size = p_size;
}

// Builds a query from escaped keys and values: a = 1, b = [2, 3] and c = null give
// "a=1&b=2&b=3&c". An empty array adds nothing.
String HTTPClient::query_string_from_dict(const Dictionary &p_dict) {
	static const StringName escape_name("http_escape");
	const auto escape = [](const Variant &p_value) {
		Variant text = String(p_value);
		Variant::CallError ce;
		return String(text.call_returning(escape_name, nullptr, 0, ce));
	};
	String query;
	const Array keys = p_dict.keys();
	for (int i = 0; i < keys.size(); ++i) {
		const String encoded_key = escape(keys[i]);
		const Variant value = p_dict.get(keys[i]);
		switch (value.get_type()) {
			case Variant::ARRAY: {
				const Array values = value;
				for (int j = 0; j < values.size(); ++j) {
					query += "&" + encoded_key + "=" + escape(values[j]);
				}
				break;
			}
			case Variant::NIL:
				query += "&" + encoded_key;
				break;
			default:
				query += "&" + encoded_key + "=" + escape(value);
		}
	}
	// Each part was added with a leading "&", so the first one is cut off here; an empty
	// dictionary gives an empty string.
	if (!query.empty()) {
		query = query.substr(1, query.length() - 1);
	}
	return query;
}

void HTTPClient::register_methods() {
	const StringName cls = get_class_static();
	// The last three arguments line up with p_port, p_ssl and p_verify_host; -1 is the value that
	// connect_to_host turns into 80 or 443.
	ClassDB::bind_method("connect_to_host", &HTTPClient::connect_to_host, -1, false, true);
	ClassDB::bind_method("set_connection", &HTTPClient::set_connection);
	ClassDB::bind_method("get_connection", &HTTPClient::get_connection);
	ClassDB::bind_method("request_raw", &HTTPClient::_request_raw_bind);
	ClassDB::bind_method("request", &HTTPClient::request, String());
	ClassDB::bind_method("close", &HTTPClient::close);
	ClassDB::bind_method("has_response", &HTTPClient::has_response);
	ClassDB::bind_method("is_response_chunked", &HTTPClient::is_response_chunked);
	ClassDB::bind_method("get_response_code", &HTTPClient::get_response_code);
	ClassDB::bind_method("get_response_headers", &HTTPClient::_get_response_headers);
	ClassDB::bind_method("get_response_headers_as_dictionary", &HTTPClient::get_response_headers_as_dictionary);
	ClassDB::bind_method("get_response_body_length", &HTTPClient::get_response_body_length);
	ClassDB::bind_method("read_response_body_chunk", &HTTPClient::read_response_body_chunk);
	ClassDB::bind_method("set_read_chunk_size", &HTTPClient::set_read_chunk_size);
	ClassDB::bind_method("get_read_chunk_size", &HTTPClient::get_read_chunk_size);
	ClassDB::bind_method("set_blocking_mode", &HTTPClient::set_blocking_mode);
	ClassDB::bind_method("is_blocking_mode_enabled", &HTTPClient::is_blocking_mode_enabled);
	ClassDB::bind_method("get_status", &HTTPClient::get_status);
	ClassDB::bind_method("poll", &HTTPClient::poll);
	ClassDB::bind_method("query_string_from_dict", &HTTPClient::query_string_from_dict);

	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "blocking_mode_enabled"), "set_blocking_mode",
			"is_blocking_mode_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "connection", PROPERTY_HINT_RESOURCE_TYPE, "StreamPeer", 0),
			"set_connection", "get_connection");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "read_chunk_size", PROPERTY_HINT_RANGE, "256,16777216"),
			"set_read_chunk_size", "get_read_chunk_size");

	static const char *const method_constants[] = { "METHOD_GET", "METHOD_HEAD", "METHOD_POST", "METHOD_PUT",
		"METHOD_DELETE", "METHOD_OPTIONS", "METHOD_TRACE", "METHOD_CONNECT", "METHOD_PATCH", "METHOD_MAX" };
	// The upper bound is included, since METHOD_MAX itself is published. The names are matched by
	// index, so a new method needs its name at the same place in this list and in METHOD_NAMES.
	for (int i = 0; i <= METHOD_MAX; i++) {
		ClassDB::bind_integer_constant(cls, "Method", method_constants[i], i);
	}
	static const char *const status_constants[] = { "STATUS_DISCONNECTED", "STATUS_RESOLVING", "STATUS_CANT_RESOLVE",
		"STATUS_CONNECTING", "STATUS_CANT_CONNECT", "STATUS_CONNECTED", "STATUS_REQUESTING", "STATUS_BODY",
		"STATUS_CONNECTION_ERROR", "STATUS_SSL_HANDSHAKE_ERROR" };
	// Also matched by index: the list must follow the Status enum, and the bound must remain its
	// last value.
	for (int i = 0; i <= STATUS_SSL_HANDSHAKE_ERROR; i++) {
		ClassDB::bind_integer_constant(cls, "Status", status_constants[i], i);
	}

	// Response codes have gaps, so each name is stored with its value instead of being counted
	// through. The macro makes both from one identifier, which keeps them from drifting apart.
	static const struct {
		const char *name;
		int value;
	} responses[] = {
#define ZV_RESPONSE(m_name) { #m_name, m_name }
		ZV_RESPONSE(RESPONSE_CONTINUE), ZV_RESPONSE(RESPONSE_SWITCHING_PROTOCOLS), ZV_RESPONSE(RESPONSE_PROCESSING),
		ZV_RESPONSE(RESPONSE_OK), ZV_RESPONSE(RESPONSE_CREATED), ZV_RESPONSE(RESPONSE_ACCEPTED),
		ZV_RESPONSE(RESPONSE_NON_AUTHORITATIVE_INFORMATION), ZV_RESPONSE(RESPONSE_NO_CONTENT),
		ZV_RESPONSE(RESPONSE_RESET_CONTENT), ZV_RESPONSE(RESPONSE_PARTIAL_CONTENT), ZV_RESPONSE(RESPONSE_MULTI_STATUS),
		ZV_RESPONSE(RESPONSE_ALREADY_REPORTED), ZV_RESPONSE(RESPONSE_IM_USED), ZV_RESPONSE(RESPONSE_MULTIPLE_CHOICES),
		ZV_RESPONSE(RESPONSE_MOVED_PERMANENTLY), ZV_RESPONSE(RESPONSE_FOUND), ZV_RESPONSE(RESPONSE_SEE_OTHER),
		ZV_RESPONSE(RESPONSE_NOT_MODIFIED), ZV_RESPONSE(RESPONSE_USE_PROXY), ZV_RESPONSE(RESPONSE_SWITCH_PROXY),
		ZV_RESPONSE(RESPONSE_TEMPORARY_REDIRECT), ZV_RESPONSE(RESPONSE_PERMANENT_REDIRECT),
		ZV_RESPONSE(RESPONSE_BAD_REQUEST), ZV_RESPONSE(RESPONSE_UNAUTHORIZED), ZV_RESPONSE(RESPONSE_PAYMENT_REQUIRED),
		ZV_RESPONSE(RESPONSE_FORBIDDEN), ZV_RESPONSE(RESPONSE_NOT_FOUND), ZV_RESPONSE(RESPONSE_METHOD_NOT_ALLOWED),
		ZV_RESPONSE(RESPONSE_NOT_ACCEPTABLE), ZV_RESPONSE(RESPONSE_PROXY_AUTHENTICATION_REQUIRED),
		ZV_RESPONSE(RESPONSE_REQUEST_TIMEOUT), ZV_RESPONSE(RESPONSE_CONFLICT), ZV_RESPONSE(RESPONSE_GONE),
		ZV_RESPONSE(RESPONSE_LENGTH_REQUIRED), ZV_RESPONSE(RESPONSE_PRECONDITION_FAILED),
		ZV_RESPONSE(RESPONSE_REQUEST_ENTITY_TOO_LARGE), ZV_RESPONSE(RESPONSE_REQUEST_URI_TOO_LONG),
		ZV_RESPONSE(RESPONSE_UNSUPPORTED_MEDIA_TYPE), ZV_RESPONSE(RESPONSE_REQUESTED_RANGE_NOT_SATISFIABLE),
		ZV_RESPONSE(RESPONSE_EXPECTATION_FAILED), ZV_RESPONSE(RESPONSE_IM_A_TEAPOT),
		ZV_RESPONSE(RESPONSE_MISDIRECTED_REQUEST), ZV_RESPONSE(RESPONSE_UNPROCESSABLE_ENTITY),
		ZV_RESPONSE(RESPONSE_LOCKED), ZV_RESPONSE(RESPONSE_FAILED_DEPENDENCY), ZV_RESPONSE(RESPONSE_UPGRADE_REQUIRED),
		ZV_RESPONSE(RESPONSE_PRECONDITION_REQUIRED), ZV_RESPONSE(RESPONSE_TOO_MANY_REQUESTS),
		ZV_RESPONSE(RESPONSE_REQUEST_HEADER_FIELDS_TOO_LARGE), ZV_RESPONSE(RESPONSE_UNAVAILABLE_FOR_LEGAL_REASONS),
		ZV_RESPONSE(RESPONSE_INTERNAL_SERVER_ERROR), ZV_RESPONSE(RESPONSE_NOT_IMPLEMENTED),
		ZV_RESPONSE(RESPONSE_BAD_GATEWAY), ZV_RESPONSE(RESPONSE_SERVICE_UNAVAILABLE),
		ZV_RESPONSE(RESPONSE_GATEWAY_TIMEOUT), ZV_RESPONSE(RESPONSE_HTTP_VERSION_NOT_SUPPORTED),
		ZV_RESPONSE(RESPONSE_VARIANT_ALSO_NEGOTIATES), ZV_RESPONSE(RESPONSE_INSUFFICIENT_STORAGE),
		ZV_RESPONSE(RESPONSE_LOOP_DETECTED), ZV_RESPONSE(RESPONSE_NOT_EXTENDED),
		ZV_RESPONSE(RESPONSE_NETWORK_AUTH_REQUIRED),
#undef ZV_RESPONSE
	};
	for (const auto &response : responses) {
		ClassDB::bind_integer_constant(cls, "ResponseCode", response.name, response.value);
	}
}
