/*
 * Computes handshake keys and reads HTTP heads. The reader stores one byte at a time and asks
 * head_ends_at after each; once that is true the buffer is a C string for parse_head, and
 * has_token can search the listed values it yields.
 */
#include "modules/websocket/websocket_handshake.h"

#include "core/crypto/crypto_core.h"

namespace websocket_handshake {

String compute_key_response(const String &p_key) {
	const ByteString text = (p_key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").utf8();
	unsigned char hash[20];
	// The 20 hash bytes encode to 28 characters; a failed hash gives the empty text.
	if (CryptoCore::sha1(reinterpret_cast<const uint8_t *>(text.get_data()), text.length(), hash) != OK) {
		return String();
	}
	return CryptoCore::b64_encode_str(hash, 20);
}

String make_handshake_key(Crypto *p_random) {
	if (!p_random) {
		return String();
	}
	const PoolByteArray bytes = p_random->generate_random_bytes(16);
	if (bytes.size() != 16) {
		return String();
	}
	PoolByteArray::Read r = bytes.read();
	return CryptoCore::b64_encode_str(r.ptr(), 16);
}

bool head_ends_at(uint8_t *p_head, int p_index) {
	// Keeps p_index - 3 from going negative and refuses a head that is nothing but the blank line.
	if (p_index <= 3) {
		return false;
	}
	if (p_head[p_index - 3] != '\r' || p_head[p_index - 2] != '\n' || p_head[p_index - 1] != '\r' || p_head[p_index] != '\n') {
		return false;
	}
	// For "A\r\n\r\n" the end is found at index 4 and the zero goes to index 1, leaving "A", so
	// splitting yields no empty last lines.
	p_head[p_index - 3] = 0;
	return true;
}

String HeaderMap::operator[](const char *p_name) const {
	auto it = values.find(String(p_name));
	return it == values.end() ? String() : it->second;
}

HeadResult parse_head(const char *p_text, Head &r_head) {
	r_head = Head();
	const String text(p_text);
	const Vector<String> lines = text.split("\r\n");
	r_head.line_count = lines.size();
	// The first line and at least three headers are required.
	if (lines.size() < 4) {
		return HEAD_TOO_FEW_LINES;
	}
	r_head.first_line = lines[0].split(" ", false);
	for (int i = 1; i < lines.size(); i++) {
		const String &line = lines[i];
		const int colon = line.find(":");
		// Refuses a line without a colon (-1) and one with an empty name (0).
		if (colon <= 0) {
			return HEAD_BAD_HEADER;
		}
		const String name = line.substr(0, colon).to_lower();
		const String value = line.substr(colon + 1, line.length() - colon - 1).strip_edges();
		auto it = r_head.headers.values.find(name);
		if (it == r_head.headers.values.end()) {
			r_head.headers.values[name] = value;
		} else {
			it->second += "," + value;
		}
	}
	return HEAD_OK;
}

bool has_token(const String &p_value, const String &p_token) {
	const Vector<String> tokens = p_value.split(",");
	for (int i = 0; i < tokens.size(); i++) {
		// Only the header's side is lower-cased, so p_token must be given in lower case to match.
		if (tokens[i].strip_edges().to_lower() == p_token) {
			return true;
		}
	}
	return false;
}

} // namespace websocket_handshake
