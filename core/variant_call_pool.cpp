// The built-in methods of the seven pooled arrays. They are values: a method that
// changes one makes its buffer private first, so values that shared it keep their
// contents. Every one is registered const, the changing ones included.

#include "core/variant_call.h"

#include "core/error_macros.h"
#include "core/variant_payload.h"

// compress and decompress go through the compression front end. (Included directly: a
// compiler cache does not see a header that __has_include once found missing appear.)
#include "core/io/compression.h"
#define ZV_HAVE_COMPRESSION

namespace {

template <Variant::Type VT>
struct PoolTraits;

#define ZV_POOL_TRAITS(m_type, m_element, m_arg_name, m_arg_type) \
	template <>                                                   \
	struct PoolTraits<Variant::m_type> {                          \
		typedef m_element Element;                                \
		static constexpr const char *arg_name = m_arg_name;       \
		static constexpr Variant::Type arg_type = Variant::m_arg_type; \
	};

ZV_POOL_TRAITS(POOL_BYTE_ARRAY, uint8_t, "byte", INT)
ZV_POOL_TRAITS(POOL_INT_ARRAY, int, "integer", INT)
ZV_POOL_TRAITS(POOL_REAL_ARRAY, real_t, "value", REAL)
ZV_POOL_TRAITS(POOL_STRING_ARRAY, String, "string", STRING)
ZV_POOL_TRAITS(POOL_VECTOR2_ARRAY, Vector2, "vector2", VECTOR2)
ZV_POOL_TRAITS(POOL_VECTOR3_ARRAY, Vector3, "vector3", VECTOR3)
ZV_POOL_TRAITS(POOL_COLOR_ARRAY, Color, "color", COLOR)

#undef ZV_POOL_TRAITS

// The family every pooled array has. The value argument goes through the element type's
// conversion (bytes keep the low 8 bits, ints the low 32 bits, vectors drop or add z).
template <Variant::Type VT>
struct PoolMethods {
	typedef typename PoolTraits<VT>::Element T;

	static _FORCE_INLINE_ PoolVector<T> &self(Variant &p_self) { return VariantPayload<VT>::getw(p_self); }
	static _FORCE_INLINE_ T element(const Variant &p_arg) { return p_arg.operator T(); }

	static void size(Variant &r_ret, Variant &p_self, const Variant **) { r_ret = self(p_self).size(); }

	static void empty(Variant &r_ret, Variant &p_self, const Variant **) { r_ret = self(p_self).size() == 0; }

	static void set(Variant &, Variant &p_self, const Variant **p_args) {
		const int index = *p_args[0];
		self(p_self).set(index, element(*p_args[1]));
	}

	static void push_back(Variant &, Variant &p_self, const Variant **p_args) {
		self(p_self).push_back(element(*p_args[0]));
	}

	static void append_array(Variant &, Variant &p_self, const Variant **p_args) {
		// Shared when of this type, converted element by element from an Array or another
		// pooled array, empty for anything else.
		const PoolVector<T> other = p_args[0]->operator PoolVector<T>();
		self(p_self).append_array(other);
	}

	static void remove(Variant &, Variant &p_self, const Variant **p_args) {
		self(p_self).remove(*p_args[0]);
	}

	static void insert(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		const T value = element(*p_args[1]);
		const int index = *p_args[0];
		r_ret = int(self(p_self).insert(index, value));
	}

	static void resize(Variant &, Variant &p_self, const Variant **p_args) {
		self(p_self).resize(*p_args[0]);
	}

	static void invert(Variant &, Variant &p_self, const Variant **) { self(p_self).invert(); }

	static void register_family() {
		const char *arg_name = PoolTraits<VT>::arg_name;
		const Variant::Type arg_type = PoolTraits<VT>::arg_type;
		const Variant::Type NIL = Variant::NIL;
		const Variant::Type INT = Variant::INT;
		const Vector<Variant> none;

		add_builtin_method(true, VT, INT, true, "size", size, none);
		add_builtin_method(true, VT, Variant::BOOL, true, "empty", empty, none);
		add_builtin_method(true, VT, NIL, false, "set", set, none, BuiltinArg("idx", INT),
				BuiltinArg(arg_name, arg_type));
		add_builtin_method(true, VT, NIL, false, "push_back", push_back, none, BuiltinArg(arg_name, arg_type));
		add_builtin_method(true, VT, NIL, false, "append", push_back, none, BuiltinArg(arg_name, arg_type));
		add_builtin_method(true, VT, NIL, false, "append_array", append_array, none, BuiltinArg("array", VT));
		add_builtin_method(true, VT, NIL, false, "remove", remove, none, BuiltinArg("idx", INT));
		add_builtin_method(true, VT, INT, true, "insert", insert, none, BuiltinArg("idx", INT),
				BuiltinArg(arg_name, arg_type));
		add_builtin_method(true, VT, NIL, false, "resize", resize, none, BuiltinArg("idx", INT));
		add_builtin_method(true, VT, NIL, false, "invert", invert, none);
	}
};

_FORCE_INLINE_ PoolByteArray &bytes_of(Variant &p_self) {
	return VariantPayload<Variant::POOL_BYTE_ARRAY>::getw(p_self);
}

} // namespace

// ---- PoolStringArray ----

static void _call_PoolStringArray_join(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	const PoolStringArray &strings = VariantPayload<Variant::POOL_STRING_ARRAY>::getw(p_self);
	const String delimiter = *p_args[0];
	String joined;
	const int count = strings.size();
	if (count > 0) {
		PoolStringArray::Read r = strings.read();
		for (int i = 0; i < count; i++) {
			joined += r[i];
			joined += delimiter;
		}
		// The delimiter after the last element goes again.
		joined.erase(joined.length() - delimiter.length(), delimiter.length());
	}
	r_ret = joined;
}

// ---- PoolByteArray ----

static void _call_PoolByteArray_subarray(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	const int from = *p_args[0];
	const int to = *p_args[1];
	r_ret = bytes_of(p_self).subarray(from, to);
}

static void _call_PoolByteArray_get_string_from_ascii(Variant &r_ret, Variant &p_self, const Variant **) {
	const PoolByteArray &bytes = bytes_of(p_self);
	const int count = bytes.size();
	if (count == 0) {
		r_ret = String();
		return;
	}
	// Zero-terminated 8-bit text: the text ends at the first zero byte, if any.
	ByteString text;
	if (text.resize(count + 1) != OK) {
		r_ret = String();
		return;
	}
	{
		PoolByteArray::Read r = bytes.read();
		char *w = text.ptrw();
		memcpy(w, r.ptr(), size_t(count));
		w[count] = 0;
	}
	r_ret = String(text.get_data());
}

static void _call_PoolByteArray_get_string_from_utf8(Variant &r_ret, Variant &p_self, const Variant **) {
	const PoolByteArray &bytes = bytes_of(p_self);
	const int count = bytes.size();
	String text;
	if (count > 0) {
		PoolByteArray::Read r = bytes.read();
		// Malformed input has been printed as a Unicode error; the text then holds what
		// came before the fault.
		text.parse_utf8_prefix(reinterpret_cast<const char *>(r.ptr()), count);
	}
	r_ret = text;
}

static void _call_PoolByteArray_hex_encode(Variant &r_ret, Variant &p_self, const Variant **) {
	static const char digits[] = "0123456789abcdef";
	const PoolByteArray &bytes = bytes_of(p_self);
	const int count = bytes.size();
	String text;
	if (count > 0 && text.resize(count * 2 + 1) == OK) {
		PoolByteArray::Read r = bytes.read();
		CharType *w = text.ptrw();
		for (int i = 0; i < count; i++) {
			w[i * 2] = digits[r[i] >> 4];
			w[i * 2 + 1] = digits[r[i] & 0xF];
		}
		w[count * 2] = 0;
	}
	r_ret = text;
}

#ifdef ZV_HAVE_COMPRESSION

static void _call_PoolByteArray_compress(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	const PoolByteArray &bytes = bytes_of(p_self);
	PoolByteArray compressed;
	const int size = bytes.size();
	if (size == 0) {
		r_ret = compressed;
		return;
	}
	const int mode = *p_args[0];
	// Sized once at the bound, shrunk once to what was written.
	if (compressed.resize(Compression::get_max_compressed_buffer_size(size, mode)) != OK || compressed.size() == 0) {
		// No destination to hand the compressor: an unknown mode (both steps reported).
		r_ret = PoolByteArray();
		return;
	}
	int written;
	{
		PoolByteArray::Write w = compressed.write();
		PoolByteArray::Read r = bytes.read();
		if (!w.ptr()) {
			r_ret = PoolByteArray();
			return;
		}
		written = Compression::compress(w.ptr(), r.ptr(), size, mode);
	}
	compressed.resize(written < 0 ? 0 : written);
	r_ret = compressed;
}

static void _call_PoolByteArray_decompress(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	const int mode = *p_args[1];
	const int buffer_size = *p_args[0];
	const PoolByteArray &bytes = bytes_of(p_self);
	PoolByteArray decompressed;
	if (buffer_size <= 0) {
		r_ret = decompressed;
		report_error(FUNCTION_STR, "core/variant_call", __LINE__, "Method failed.");
		return;
	}
	if (decompressed.resize(buffer_size) != OK) {
		r_ret = PoolByteArray();
		return;
	}
	int written;
	{
		PoolByteArray::Write w = decompressed.write();
		PoolByteArray::Read r = bytes.read();
		if (!w.ptr()) {
			r_ret = PoolByteArray();
			return;
		}
		written = Compression::decompress(w.ptr(), buffer_size, r.ptr(), bytes.size(), mode);
	}
	// FastLZ and Zstandard fail without a report of their own: damaged data must not pass
	// for an empty result.
	if (written <= 0 && (mode == Compression::MODE_FASTLZ || mode == Compression::MODE_ZSTD)) {
		report_error(FUNCTION_STR, "core/variant_call", __LINE__, "Method failed.",
				"The data could not be decompressed.");
	}
	decompressed.resize(written < 0 ? 0 : written);
	r_ret = decompressed;
}

#else

// Without the compression front end in the build, both methods say so and give an empty
// array instead of passing the bytes through unchanged.
static void report_compression_unavailable(const char *p_function) {
	report_error(p_function, "core/variant_call", __LINE__, "Method failed. Returning: ERR_UNAVAILABLE",
			"Compression is not available in this build.");
}

static void _call_PoolByteArray_compress(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	const PoolByteArray &bytes = bytes_of(p_self);
	r_ret = PoolByteArray();
	if (bytes.size() == 0) {
		return;
	}
	const int mode = *p_args[0];
	(void)mode;
	report_compression_unavailable(FUNCTION_STR);
}

static void _call_PoolByteArray_decompress(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	const int mode = *p_args[1];
	const int buffer_size = *p_args[0];
	(void)mode;
	(void)p_self;
	r_ret = PoolByteArray();
	if (buffer_size <= 0) {
		report_error(FUNCTION_STR, "core/variant_call", __LINE__, "Method failed.");
		return;
	}
	report_compression_unavailable(FUNCTION_STR);
}

#endif

void register_pool_array_methods() {
	const Variant::Type B = Variant::POOL_BYTE_ARRAY;
	const Variant::Type INT = Variant::INT;
	const Vector<Variant> none;

	PoolMethods<Variant::POOL_BYTE_ARRAY>::register_family();
	add_builtin_method(true, B, B, true, "subarray", _call_PoolByteArray_subarray, none, BuiltinArg("from", INT),
			BuiltinArg("to", INT));
	add_builtin_method(true, B, Variant::STRING, true, "get_string_from_ascii",
			_call_PoolByteArray_get_string_from_ascii, none);
	add_builtin_method(true, B, Variant::STRING, true, "get_string_from_utf8", _call_PoolByteArray_get_string_from_utf8,
			none);
	add_builtin_method(true, B, Variant::STRING, true, "hex_encode", _call_PoolByteArray_hex_encode, none);
	add_builtin_method(true, B, B, true, "compress", _call_PoolByteArray_compress, make_variant_vector(0),
			BuiltinArg("compression_mode", INT));
	add_builtin_method(true, B, B, true, "decompress", _call_PoolByteArray_decompress, make_variant_vector(0),
			BuiltinArg("buffer_size", INT), BuiltinArg("compression_mode", INT));

	PoolMethods<Variant::POOL_INT_ARRAY>::register_family();
	PoolMethods<Variant::POOL_REAL_ARRAY>::register_family();
	PoolMethods<Variant::POOL_STRING_ARRAY>::register_family();
	add_builtin_method(true, Variant::POOL_STRING_ARRAY, Variant::STRING, true, "join", _call_PoolStringArray_join,
			none, BuiltinArg("delimiter", Variant::STRING));
	PoolMethods<Variant::POOL_VECTOR2_ARRAY>::register_family();
	PoolMethods<Variant::POOL_VECTOR3_ARRAY>::register_family();
	PoolMethods<Variant::POOL_COLOR_ARRAY>::register_family();
}
