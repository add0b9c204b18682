#ifndef ZARVO_VARIANT_PARSER_H
#define ZARVO_VARIANT_PARSER_H

// The text notation of values: the value syntax of text scenes and resources,
// configuration files, the text project settings file and the script built-ins that turn
// text into values and back.
//
// VariantParser reads: streams deliver characters, get_token scans them into tokens,
// parse_value builds one value from tokens, and parse_tag / parse_tag_or_assignment read
// the "[section]" headers and "key = value" lines of the file formats around it.
// VariantTextWriter writes the same notation.
//
// Text from outside the project (a save file, a network message, a script argument) must
// not decide which classes get built or which files get loaded, so every reader starts
// from plain values only: the Object() form needs p_allow_objects, its "script"
// property needs p_allow_script as well, and Resource() / ExtResource() / SubResource()
// are resolved only through callbacks that a trusted resource loader gives.

#include "core/map.h"
#include "core/reference.h"
#include "core/ustring.h"
#include "core/variant.h"

class FileAccess;
class Resource;

class VariantParser {
public:
	// Containers and Object() forms deeper than this are refused, so that a small input
	// cannot exhaust the stack.
	static constexpr int MAX_NESTING_DEPTH = 256;

	// A character source that can keep one character handed back by the scanner.
	struct Stream {
		// The handed-back character; 0 means none.
		CharType saved = 0;

		// Bytes a stream that reads in blocks holds ready: the scanner takes them without a
		// call per character, exactly as get_char would hand them out. While bytes remain
		// here, and for the last one taken, is_eof must be false.
		const uint8_t *window_pos = nullptr;
		const uint8_t *window_end = nullptr;

		// Short token texts met lately, two to a slot picked by a hash of the text: the
		// names, types and paths that a file repeats on every line share one String
		// instead of allocating one per token. The first of a pair is the later met. A
		// stream that reads whole files points recent_table at a larger table of its own
		// (recent_mask + 1 slots, a power of two), so a scene's node names stay in it.
		static constexpr int RECENT_SLOTS = 64;
		String recent_texts[RECENT_SLOTS][2];
		String (*recent_table)[2] = recent_texts;
		uint32_t recent_mask = RECENT_SLOTS - 1;

		// The next character; 0 when there is none.
		virtual CharType get_char() = 0;
		// True when the characters are the raw bytes of UTF-8 text.
		virtual bool is_utf8() const = 0;
		// True once a read has gone past the end.
		virtual bool is_eof() const = 0;

		// get_char and is_eof through the window when it holds bytes.
		_FORCE_INLINE_ CharType next_char() {
			if (window_pos != window_end) {
				return *window_pos++;
			}
			return get_char();
		}
		_FORCE_INLINE_ bool at_eof() const { return window_pos == window_end && is_eof(); }

		Stream() = default;
		Stream(const Stream &) = delete;
		Stream &operator=(const Stream &) = delete;
		virtual ~Stream() {}
	};

	// Reads an open file byte by byte; the caller opens and closes the file.
	struct StreamFile : public Stream {
		FileAccess *f = nullptr;

		CharType get_char() override;
		bool is_utf8() const override { return true; }
		bool is_eof() const override;

		StreamFile() = default;
		explicit StreamFile(FileAccess *p_file) :
				f(p_file) {}
	};

	// Reads a text held by value. The end shows in is_eof only after one read has returned
	// 0 at the end, as with a file.
	struct StreamString : public Stream {
		String s;
		int pos = 0;

		CharType get_char() override;
		bool is_utf8() const override { return false; }
		bool is_eof() const override { return pos > s.length(); }

		StreamString() = default;
		explicit StreamString(const String &p_text) :
				s(p_text) {}
	};

	// A resource loader's hook for one of the resource forms. It is called after the
	// opening parenthesis and reads the rest of the reference, the closing one included.
	typedef Error (*ParseResourceFunc)(void *p_userdata, Stream *p_stream, Ref<Resource> &r_res, int &r_line, String &r_err_str);

	struct ResourceCallbacks {
		void *userdata = nullptr;
		ParseResourceFunc resource_func = nullptr;
		ParseResourceFunc ext_resource_func = nullptr;
		ParseResourceFunc sub_resource_func = nullptr;
	};

	enum TokenKind {
		TOKEN_BRACE_OPEN,
		TOKEN_BRACE_CLOSE,
		TOKEN_BRACKET_OPEN,
		TOKEN_BRACKET_CLOSE,
		TOKEN_PAREN_OPEN,
		TOKEN_PAREN_CLOSE,
		TOKEN_IDENTIFIER,
		TOKEN_STRING,
		TOKEN_NUMBER,
		TOKEN_COLOR,
		TOKEN_COLON,
		TOKEN_COMMA,
		TOKEN_PERIOD,
		TOKEN_EQUAL,
		TOKEN_EOF,
		TOKEN_ERROR,
		TOKEN_MAX
	};

	// The kind's name as error texts show it ("'{'", "identifier", "EOF"...).
	static const char *tk_name[TOKEN_MAX];

	struct Token {
		TokenKind type = TOKEN_EOF;
		// Set only by identifiers, strings, numbers and colours.
		Variant value;
	};

	struct Tag {
		String name;
		// In field-name order; a repeated field keeps the last value.
		Map<String, Variant> fields;
	};

	// OK with the token filled in (the end of the input is TOKEN_EOF), or ERR_PARSE_ERROR
	// with TOKEN_ERROR and r_err_str set. Adds one to r_line for every newline consumed.
	static Error get_token(Stream *p_stream, Token &r_token, int &r_line, String &r_err_str);

	// Builds one value starting from r_token, already read by the caller (and reused as
	// scratch). On OK the stream stands just after the value. An Object() of a class that
	// is not counted (not a Reference) belongs to the receiver of the value.
	static Error parse_value(Token &r_token, Variant &r_value, Stream *p_stream, int &r_line, String &r_err_str,
			ResourceCallbacks *p_res_parser = nullptr, bool p_allow_objects = false, bool p_allow_script = false);

	// One value from the stream; ERR_FILE_EOF when it holds no token. What follows the
	// value is not examined.
	static Error parse(Stream *p_stream, Variant &r_ret, String &r_err_str, int &r_line,
			bool p_allow_objects = false, bool p_allow_script = false);

	// A parenthesised list of numbers, as math constructors and numeric pooled arrays write
	// them. Float lists also take inf, -inf and nan.
	static Error parse_constructor_numbers(Stream *p_stream, Vector<float> &r_numbers, int &r_line, String &r_err_str);

	// "[name field=value ...]", or with p_simple_tag the raw text up to "]" as the name.
	static Error parse_tag(Stream *p_stream, int &r_line, String &r_err_str, Tag &r_tag,
			ResourceCallbacks *p_res_parser = nullptr, bool p_simple_tag = false, bool p_allow_objects = false,
			bool p_allow_script = false);
	// The same after its opening bracket, which the caller has read into p_token.
	static Error parse_tag_contents(Token &p_token, Stream *p_stream, int &r_line, String &r_err_str, Tag &r_tag,
			ResourceCallbacks *p_res_parser = nullptr, bool p_simple_tag = false, bool p_allow_objects = false,
			bool p_allow_script = false);
	// The next tag (r_assign left empty) or "key = value" (r_assign the key) of a file,
	// skipping blanks and ";" comments; ERR_FILE_EOF at the end of the input.
	static Error parse_tag_or_assignment(Stream *p_stream, int &r_line, String &r_err_str, Tag &r_tag, String &r_assign,
			Variant &r_value, ResourceCallbacks *p_res_parser = nullptr, bool p_simple_tag = false,
			bool p_allow_objects = false, bool p_allow_script = false, bool *r_key_quoted = nullptr);

private:
	struct Context;

	static Error _parse_value(Token &r_token, Variant &r_value, Stream *p_stream, int &r_line, String &r_err_str, Context &p_context);
	static Error _parse_identifier(const String &p_id, Token &r_token, Variant &r_value, Stream *p_stream, int &r_line,
			String &r_err_str, Context &p_context);
	static Error _parse_array(Array &r_array, Stream *p_stream, int &r_line, String &r_err_str, Context &p_context);
	static Error _parse_dictionary(Dictionary &r_dict, Stream *p_stream, int &r_line, String &r_err_str, Context &p_context);
	static Error _parse_object(Variant &r_value, Stream *p_stream, int &r_line, String &r_err_str, Context &p_context);
	static Error _parse_tag_contents(Token &p_token, Stream *p_stream, int &r_line, String &r_err_str, Tag &r_tag,
			bool p_simple_tag, Context &p_context);
};

class VariantTextWriter {
public:
	// Containers nested deeper than this, and containers that hold themselves, are not
	// written: they have no finite text.
	static constexpr int MAX_NESTING_DEPTH = VariantParser::MAX_NESTING_DEPTH;

	// The text that stands for a resource (an external or sub-resource reference), or
	// an empty String when the encoder has none.
	typedef String (*EncodeResourceFunction)(void *p_userdata, const Ref<Resource> &p_resource);

	// A text kept as the UTF-8 bytes a file gets. A file's text is built from many pieces,
	// some of them megabytes of numbers: 32-bit characters would take four times the
	// memory and a second pass to encode. A String appended gives the bytes its utf8()
	// gives; a C string is taken as a String append takes it, so its bytes above 0x7F
	// become characters that have no encoding, and are dropped.
	class Utf8Text {
		uint8_t *bytes = nullptr;
		size_t len = 0;
		size_t room = 0;

		uint8_t *_extend_slow(size_t p_count);

	public:
		// p_count more bytes at the end, for the caller to fill; nullptr (reported, the
		// text unchanged) when there is no memory for them.
		_FORCE_INLINE_ uint8_t *extend(size_t p_count) {
			if (p_count <= room - len) {
				uint8_t *at = bytes + len;
				len += p_count;
				return at;
			}
			return _extend_slow(p_count);
		}
		// Gives back the last p_count bytes of those extended.
		void drop_last(size_t p_count) { len -= p_count; }

		void operator+=(const char *p_text);
		void operator+=(const String &p_text);
		void operator+=(char p_char) {
			uint8_t *at = extend(1);
			if (at) {
				*at = uint8_t(p_char);
			}
		}

		const uint8_t *ptr() const { return bytes; }
		size_t length() const { return len; }

		Utf8Text() = default;
		Utf8Text(const Utf8Text &) = delete;
		Utf8Text &operator=(const Utf8Text &) = delete;
		~Utf8Text();
	};

	// Appends the text of p_variant to r_target. ERR_INVALID_DATA (reported) for a value
	// nested too deep or holding itself; the text is then incomplete.
	static Error write(const Variant &p_variant, String &r_target, EncodeResourceFunction p_encode_res_func = nullptr,
			void *p_encode_res_userdata = nullptr);
	// The same text as its UTF-8 bytes, with no String made on the way.
	static Error write(const Variant &p_variant, Utf8Text &r_target, EncodeResourceFunction p_encode_res_func = nullptr,
			void *p_encode_res_userdata = nullptr);
	// Empties r_string, then writes p_variant into it with no resource encoder.
	static Error write_to_string(const Variant &p_variant, String &r_string);

	// The shortest text that reads back as exactly this double: "inf", "-inf" and "nan"
	// for the values that have no digits.
	static String format_float(double p_value);
	// The same for a 32-bit float: the shortest text that reads back, through a double,
	// as exactly this float.
	static String format_float32(float p_value);

private:
	struct Context;
	// Over both kinds of target: a String, or Utf8Text.
	template <class T>
	static Error _write(const Variant &p_variant, T &r_target, Context &p_context);
	template <class T>
	static Error _write_object(const Variant &p_variant, T &r_target, Context &p_context);
	template <class T>
	static Error _write_dictionary(const Variant &p_variant, T &r_target, Context &p_context);
	template <class T>
	static Error _write_array(const Variant &p_variant, T &r_target, Context &p_context);
	template <class T>
	static void _write_plain(const Variant &p_variant, T &r_target);
};

// The one way a key is written on a "key=value" line (configuration files, the text
// settings file, property names of text scenes and resources). A key that the line
// reader gives back unchanged is written bare; any other key (blanks, control or
// non-ASCII characters, "=", "\"", ";", a leading "[", the empty key) is written as a
// quoted string with backslash escapes, which the same reader decodes.
String encode_setting_key(const String &p_key);

#endif // ZARVO_VARIANT_PARSER_H
