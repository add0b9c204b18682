// The compiled token stream: its writer (a scan of source text, pooled and packed) and
// the tokenizer that serves the parser from a loaded stream.
//
// Layout, integers 32-bit little-endian: "ZVSC", version, the counts of identifiers,
// constants, line entries and tokens, then the four tables back to back. A name entry is
// its padded length and the scrambled UTF-8 bytes with a 0 after them; a constant is the
// value encoding without objects; a line entry is (first token index, line word); a
// token is one byte (kind, value 0) or four bytes with bit 7 set (kind | value << 8).

#include "modules/zvscript/zvscript_tokenizer.h"

#include "core/error_macros.h"
#include "core/hash_map.h"
#include "core/io/marshalls.h"
#include "core/map.h"

namespace {

const char *const TOKENIZER_FILE = "modules/zvscript/zvscript_tokenizer";

void put_u32(Vector<uint8_t> &r_buffer, uint32_t p_value) {
	const int at = r_buffer.size();
	r_buffer.resize(at + 4);
	encode_uint32(p_value, r_buffer.ptrw() + at);
}

} // namespace

Vector<uint8_t> ZVScriptTokenizerBuffer::parse_code_string(const String &p_code) {
	HashMap<StringName, int> identifier_map;
	HashMap<Variant, int, VariantHasher, VariantComparator> constant_map;
	Map<int, int> line_map; // token index of the first token of each line -> line
	Vector<uint32_t> token_array;
	Vector<StringName> identifier_list;
	Vector<Variant> constant_list;

	ZVScriptTokenizerText tt;
	tt.set_code(p_code);
	int line = -1;

	while (true) {
		if (tt.get_token_line() != line) {
			line = tt.get_token_line();
			line_map[token_array.size()] = line;
		}
		const Token kind = tt.get_token();
		uint32_t value = 0;
		switch (kind) {
			case TK_IDENTIFIER: {
				const StringName id = tt.get_token_identifier();
				const int *found = identifier_map.getptr(id);
				if (found) {
					value = uint32_t(*found);
				} else {
					value = uint32_t(identifier_list.size());
					identifier_map.set(id, identifier_list.size());
					identifier_list.push_back(id);
				}
			} break;
			case TK_CONSTANT: {
				const Variant &c = tt.get_token_constant();
				const int *found = constant_map.getptr(c);
				if (found) {
					value = uint32_t(*found);
				} else {
					value = uint32_t(constant_list.size());
					constant_map.set(c, constant_list.size());
					constant_list.push_back(c);
				}
			} break;
			case TK_BUILT_IN_TYPE:
				value = uint32_t(tt.get_token_type());
				break;
			case TK_BUILT_IN_FUNC:
				value = uint32_t(tt.get_token_built_in_func());
				break;
			case TK_NEWLINE:
				value = uint32_t(tt.get_token_line_indent());
				break;
			case TK_ERROR:
				report_error("parse_code_string", TOKENIZER_FILE, __LINE__, "Method failed. Returning: Vector<uint8_t>()");
				return Vector<uint8_t>();
			default:
				break;
		}
		// Values wider than 24 bits cannot be stored; no real script has that many names.
		if (value > (0xFFFFFFu)) {
			report_error("parse_code_string", TOKENIZER_FILE, __LINE__, "Method failed. Returning: Vector<uint8_t>()");
			return Vector<uint8_t>();
		}
		token_array.push_back(uint32_t(kind) | (value << TOKEN_BITS));
		if (kind == TK_EOF) {
			break;
		}
		tt.advance();
	}

	Vector<uint8_t> buf;
	buf.resize(4);
	memcpy(buf.ptrw(), "ZVSC", 4);
	put_u32(buf, FORMAT_VERSION);
	put_u32(buf, uint32_t(identifier_list.size()));
	put_u32(buf, uint32_t(constant_list.size()));
	put_u32(buf, uint32_t(line_map.size()));
	put_u32(buf, uint32_t(token_array.size()));

	for (int i = 0; i < identifier_list.size(); i++) {
		const ByteString cs = String(identifier_list[i]).utf8();
		const int len = cs.length() + 1;
		const int padded = (len + 3) & ~3;
		put_u32(buf, uint32_t(padded));
		const int at = buf.size();
		buf.resize(at + padded);
		uint8_t *w = buf.ptrw() + at;
		for (int j = 0; j < padded; j++) {
			const uint8_t b = j < cs.length() ? uint8_t(cs.get_data()[j]) : 0;
			w[j] = b ^ NAME_SCRAMBLE;
		}
	}

	for (int i = 0; i < constant_list.size(); i++) {
		int len = 0;
		Error err = encode_variant(constant_list[i], nullptr, 0, len, false);
		if (err == OK) {
			const int at = buf.size();
			buf.resize(at + len);
			err = encode_variant(constant_list[i], buf.ptrw() + at, len, len, false);
			// A value the encoding cannot carry whole would load as another constant:
			// refused.
			Variant back;
			if (err == OK && (decode_variant(back, buf.ptr() + at, len, nullptr, false) != OK || back.get_type() != constant_list[i].get_type() || !back.deep_equal(constant_list[i]))) {
				err = ERR_INVALID_DATA;
			}
		}
		if (err != OK) {
			report_error("parse_code_string", TOKENIZER_FILE, __LINE__, "Condition \"err != OK\" is true. Returned: Vector<uint8_t>()");
			return Vector<uint8_t>();
		}
	}

	for (const Map<int, int>::Element *E = line_map.front(); E; E = E->next()) {
		put_u32(buf, uint32_t(E->key()));
		put_u32(buf, uint32_t(E->get()) & 0xFFFFFFu);
	}

	for (int i = 0; i < token_array.size(); i++) {
		const uint32_t word = token_array[i];
		if (word >> TOKEN_BITS) {
			put_u32(buf, word | TOKEN_BYTE_MASK);
		} else {
			buf.push_back(uint8_t(word));
		}
	}
	return buf;
}

Error ZVScriptTokenizerBuffer::set_code_buffer(const Vector<uint8_t> &p_buffer) {
	const uint8_t *buf = p_buffer.ptr();
	const int64_t size = p_buffer.size();
	ERR_FAIL_COND_V_AT(TOKENIZER_FILE, __LINE__, size < HEADER_SIZE || memcmp(buf, "ZVSC", 4) != 0, ERR_INVALID_DATA);
	const uint32_t version = decode_uint32(&buf[4]);
	ERR_FAIL_COND_V_AT(TOKENIZER_FILE, __LINE__, version > 13, ERR_INVALID_DATA);

	const int64_t identifier_count = decode_uint32(&buf[8]);
	const int64_t constant_count = decode_uint32(&buf[12]);
	const int64_t line_count = decode_uint32(&buf[16]);
	const int64_t token_count = decode_uint32(&buf[20]);

	const uint8_t *b = &buf[HEADER_SIZE];
	int64_t total_len = size - HEADER_SIZE;

	// Each identifier takes at least 5 bytes, each constant 4, each token 1: counts that
	// the bytes left cannot hold are refused before anything is sized by them.
	ERR_FAIL_COND_V_AT(TOKENIZER_FILE, __LINE__, identifier_count * 5 > total_len, ERR_INVALID_DATA);
	identifiers.resize(int(identifier_count));
	for (int64_t i = 0; i < identifier_count; i++) {
		ERR_FAIL_COND_V_AT(TOKENIZER_FILE, __LINE__, total_len < 4, ERR_INVALID_DATA);
		const int64_t len = decode_uint32(b);
		total_len -= 4;
		// An empty entry has no byte to end its text with.
		ERR_FAIL_COND_V_AT(TOKENIZER_FILE, __LINE__, len == 0, ERR_INVALID_DATA);
		ERR_FAIL_COND_V_AT(TOKENIZER_FILE, __LINE__, len > total_len, ERR_INVALID_DATA);
		b += 4;
		Vector<uint8_t> cs;
		cs.resize(int(len));
		uint8_t *w = cs.ptrw();
		for (int64_t j = 0; j < len; j++) {
			w[j] = b[j] ^ NAME_SCRAMBLE;
		}
		w[len - 1] = 0;
		String s;
		s.parse_utf8(reinterpret_cast<const char *>(cs.ptr()));
		identifiers.set(int(i), StringName(s));
		b += len;
		total_len -= len;
	}

	ERR_FAIL_COND_V_AT(TOKENIZER_FILE, __LINE__, constant_count * 4 > total_len, ERR_INVALID_DATA);
	constants.resize(int(constant_count));
	for (int64_t i = 0; i < constant_count; i++) {
		Variant v;
		int len = 0;
		const Error err = decode_variant(v, b, int(total_len), &len, false);
		if (err) {
			return err;
		}
		ERR_FAIL_COND_V_AT(TOKENIZER_FILE, __LINE__, len <= 0 || len > total_len, ERR_INVALID_DATA);
		b += len;
		total_len -= len;
		constants.set(int(i), v);
	}

	ERR_FAIL_COND_V_AT(TOKENIZER_FILE, __LINE__, line_count * 8 > total_len, ERR_INVALID_DATA);
	// Entries come sorted by token index from the writer and are taken as they stand;
	// any other order goes through a map, where a later entry for a token replaces an
	// earlier one.
	line_tokens.resize(int(line_count));
	line_words.resize(int(line_count));
	bool sorted = true;
	for (int64_t i = 0; i < line_count; i++) {
		line_tokens.ptrw()[i] = decode_uint32(b);
		line_words.ptrw()[i] = decode_uint32(b + 4);
		sorted = sorted && (i == 0 || line_tokens[int(i)] > line_tokens[int(i - 1)]);
		b += 8;
		total_len -= 8;
	}
	if (!sorted) {
		Map<uint32_t, uint32_t> lines;
		for (int i = 0; i < line_tokens.size(); i++) {
			lines[line_tokens[i]] = line_words[i];
		}
		line_tokens.clear();
		line_words.clear();
		for (const Map<uint32_t, uint32_t>::Element *E = lines.front(); E; E = E->next()) {
			line_tokens.push_back(E->key());
			line_words.push_back(E->get());
		}
	}

	ERR_FAIL_COND_V_AT(TOKENIZER_FILE, __LINE__, token_count > total_len, ERR_INVALID_DATA);
	tokens.resize(int(token_count));
	uint32_t *tw = tokens.ptrw();
	for (int64_t i = 0; i < token_count; i++) {
		ERR_FAIL_COND_V_AT(TOKENIZER_FILE, __LINE__, total_len < 1, ERR_INVALID_DATA);
		if (*b & TOKEN_BYTE_MASK) {
			ERR_FAIL_COND_V_AT(TOKENIZER_FILE, __LINE__, total_len < 4, ERR_INVALID_DATA);
			tw[i] = decode_uint32(b) & ~uint32_t(TOKEN_BYTE_MASK);
			b += 4;
			total_len -= 4;
		} else {
			tw[i] = *b;
			b += 1;
			total_len -= 1;
		}
	}

	// The parser stops only at the end token, which cannot be passed: a stream that does
	// not end with it would hold the parser on its last token for ever.
	ERR_FAIL_COND_V_AT(TOKENIZER_FILE, __LINE__, tokens.empty() || (tokens[tokens.size() - 1] & TOKEN_MASK) != TK_EOF,
			ERR_INVALID_DATA);

	token_lines.resize(tokens.size());
	{
		uint32_t *w = token_lines.ptrw();
		int entry = 0;
		for (int i = 0; i < tokens.size(); i++) {
			while (entry + 1 < line_tokens.size() && int64_t(line_tokens[entry + 1]) <= int64_t(i)) {
				entry++;
			}
			w[i] = line_tokens.empty() ? 0 : line_words[entry];
		}
	}

	token = 0;
	return OK;
}

uint32_t ZVScriptTokenizerBuffer::_line_word(int p_index) const {
	if (line_tokens.empty()) {
		return 0; // a stream without lines: every token answers line 0
	}
	// The last entry whose first token is not after p_index; before the first, the first.
	int lo = 0;
	int hi = line_tokens.size() - 1;
	int found = 0;
	while (lo <= hi) {
		const int mid = (lo + hi) / 2;
		if (int64_t(line_tokens[mid]) <= int64_t(p_index)) {
			found = mid;
			lo = mid + 1;
		} else {
			hi = mid - 1;
		}
	}
	return line_words[found];
}

// The token word at the current position plus p_offset; m_retval when outside.
#define BUFFER_WORD_OR_FAIL(m_retval)                                               \
	const int offset = token + p_offset;                                            \
	ERR_FAIL_INDEX_V_AT(TOKENIZER_FILE, __LINE__, offset, tokens.size(), m_retval); \
	const uint32_t word = tokens[offset]

const Variant &ZVScriptTokenizerBuffer::get_token_constant(int p_offset) const {
	BUFFER_WORD_OR_FAIL(nil);
	const int64_t constant = word >> TOKEN_BITS;
	ERR_FAIL_INDEX_V_AT(TOKENIZER_FILE, __LINE__, constant, (uint32_t)constants.size(), nil);
	return constants[int(constant)];
}

ZVScriptTokenizer::Token ZVScriptTokenizerBuffer::get_token(int p_offset) const {
	const int offset = token + p_offset;
	if (offset < 0 || offset >= tokens.size()) {
		return TK_EOF;
	}
	return Token(tokens[offset] & TOKEN_MASK);
}

StringName ZVScriptTokenizerBuffer::get_token_identifier(int p_offset) const {
	BUFFER_WORD_OR_FAIL(StringName());
	const int64_t identifier = word >> TOKEN_BITS;
	ERR_FAIL_INDEX_V_AT(TOKENIZER_FILE, __LINE__, identifier, (uint32_t)identifiers.size(), StringName());
	return identifiers[int(identifier)];
}

ZVScriptFunctions::Function ZVScriptTokenizerBuffer::get_token_built_in_func(int p_offset) const {
	BUFFER_WORD_OR_FAIL(ZVScriptFunctions::FUNC_MAX);
	const int64_t func = word >> TOKEN_BITS;
	// An id that names no built-in is answered as none, so no later table is read with it.
	ERR_FAIL_INDEX_V_AT(TOKENIZER_FILE, __LINE__, func, int64_t(ZVScriptFunctions::FUNC_MAX), ZVScriptFunctions::FUNC_MAX);
	return ZVScriptFunctions::Function(func);
}

Variant::Type ZVScriptTokenizerBuffer::get_token_type(int p_offset) const {
	BUFFER_WORD_OR_FAIL(Variant::NIL);
	const int64_t type = word >> TOKEN_BITS;
	ERR_FAIL_INDEX_V_AT(TOKENIZER_FILE, __LINE__, type, int64_t(Variant::VARIANT_MAX), Variant::NIL);
	return Variant::Type(type);
}

int ZVScriptTokenizerBuffer::get_token_line(int p_offset) const {
	const int offset = token + p_offset;
	const uint32_t word = offset >= 0 && offset < token_lines.size() ? token_lines[offset] : _line_word(offset);
	return int(word & 0xFFFFFFu);
}

int ZVScriptTokenizerBuffer::get_token_column(int p_offset) const {
	const int offset = token + p_offset;
	const uint32_t word = offset >= 0 && offset < token_lines.size() ? token_lines[offset] : _line_word(offset);
	return int(word >> 24);
}

int ZVScriptTokenizerBuffer::get_token_line_indent(int p_offset) const {
	BUFFER_WORD_OR_FAIL(0);
	return int(word >> TOKEN_BITS);
}

int ZVScriptTokenizerBuffer::get_token_line_tab_indent(int p_offset) const {
	(void)p_offset;
	return 0;
}

String ZVScriptTokenizerBuffer::get_token_error(int p_offset) const {
	(void)p_offset;
	report_error("get_token_error", TOKENIZER_FILE, __LINE__, "Method failed. Returning: String()");
	return String();
}

void ZVScriptTokenizerBuffer::advance(int p_amount) {
	ERR_FAIL_INDEX_AT(TOKENIZER_FILE, __LINE__, p_amount + token, tokens.size());
	token += p_amount;
}

#undef BUFFER_WORD_OR_FAIL
