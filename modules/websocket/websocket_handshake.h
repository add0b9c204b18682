#ifndef ZARVO_WEBSOCKET_HANDSHAKE_H
#define ZARVO_WEBSOCKET_HANDSHAKE_H

// What the client's and the server's opening handshakes share (RFC 6455 section 4): the
// key and its answer, and the reading and splitting of a request or response head.

#include <cstdint>
#include <map>

#include "core/crypto/crypto.h"
#include "core/ustring.h"
#include "core/vector.h"
#include "modules/websocket/websocket_report.h"

namespace websocket_handshake {

// A head is read one byte per call, so no byte after it leaves the stream; one that has
// not ended within this many bytes fails the handshake.
constexpr int HEAD_SIZE = 4096;

// base64(SHA-1(key + the protocol's GUID)).
String compute_key_response(const String &p_key);
// 16 random bytes from the generator, base64-encoded into 24 characters; empty when the
// generator fails.
String make_handshake_key(Crypto *p_random);

// Whether the byte just stored at p_index ends the head ("\r\n\r\n" ending past index 3).
// When it does, the head is terminated with a zero in place of its final "\r\n\r\n".
bool head_ends_at(uint8_t *p_head, int p_index);

// Names lower-cased (not trimmed), values stripped; repeats joined with ",".
struct HeaderMap {
	std::map<String, String> values;

	bool has(const char *p_name) const { return values.count(String(p_name)) != 0; }
	// The empty text for a name that is not there.
	String operator[](const char *p_name) const;
};

struct Head {
	// The first line split at spaces, empty pieces dropped.
	Vector<String> first_line;
	HeaderMap headers;
	int line_count = 0;

	bool has(const char *p_name) const { return headers.has(p_name); }
	String get(const char *p_name) const { return headers[p_name]; }
};

enum HeadResult {
	HEAD_OK,
	HEAD_TOO_FEW_LINES,
	HEAD_BAD_HEADER,
};

// Splits a terminated head. Every header line must hold a name before its first ":";
// an empty value is a value.
HeadResult parse_head(const char *p_text, Head &r_head);

// Whether a comma-separated header value holds p_token, in any case.
bool has_token(const String &p_value, const String &p_token);

} // namespace websocket_handshake

#endif // ZARVO_WEBSOCKET_HANDSHAKE_H
