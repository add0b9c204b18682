/*
 * Reads and writes a binary container of resources: a header, a table of names, a table of
 * external files, a table of embedded resources with offsets, then one property record per
 * embedded resource. Loading has two phases: open checks the header and fills the tables, then
 * successive poll calls work through the external entries and the embedded ones, the last being
 * the main resource. Saving walks the object graph first, because the tables ahead of the records
 * depend on what the walk finds. Renaming dependencies rewrites the tables, copies the records
 * through and shifts their offsets.
 */
#include "core/io/resource_format_binary.h"

#include <cstring>

#include "core/array.h"
#include "core/class_db.h"
#include "core/color.h"
#include "core/dictionary.h"
#include "core/io/compression.h"
#include "core/io/file_access_compressed.h"
#include "core/image.h"
#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/node_path.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/pool_vector.h"
#include "core/project_settings.h"
#include "core/rid.h"

// Value codes of the format. They are not the value type numbers: files keep them.
enum {
	BIN_NIL = 1,
	BIN_BOOL = 2,
	BIN_INT = 3,
	BIN_REAL = 4,
	BIN_STRING = 5,
	BIN_VECTOR2 = 10,
	BIN_RECT2 = 11,
	BIN_VECTOR3 = 12,
	BIN_PLANE = 13,
	BIN_QUAT = 14,
	BIN_AABB = 15,
	BIN_BASIS = 16,
	BIN_TRANSFORM = 17,
	BIN_TRANSFORM2D = 18,
	BIN_COLOR = 20,
	// The loader reads stored images through _parse_image, while write_variant has no case that
	// produces this code.
	BIN_IMAGE = 21,
	BIN_NODE_PATH = 22,
	BIN_RID = 23,
	BIN_OBJECT = 24,
	BIN_DICTIONARY = 26,
	BIN_ARRAY = 30,
	BIN_BYTE_ARRAY = 31,
	BIN_INT_ARRAY = 32,
	BIN_REAL_ARRAY = 33,
	BIN_STRING_ARRAY = 34,
	BIN_VECTOR3_ARRAY = 35,
	BIN_COLOR_ARRAY = 36,
	BIN_VECTOR2_ARRAY = 37,
	// This code and the next hold integers beyond the 32-bit range and reals that a float cannot
	// represent exactly; write_variant uses BIN_INT and BIN_REAL where the value fits.
	BIN_INT64 = 40,
	BIN_DOUBLE = 41,
};

// How a BIN_OBJECT value names its resource: not at all, by class and path written in place, by
// the number after "::" of an embedded resource, or by position in the external table.
enum {
	OBJECT_REF_EMPTY = 0,
	OBJECT_REF_EXTERNAL_PATH = 1,
	OBJECT_REF_INTERNAL = 2,
	OBJECT_REF_EXTERNAL_INDEX = 3,
};

// The raw form puts four words for size, mipmaps and format ahead of the pixel bytes; the two
// packed forms hold just a byte block for the image's unpacker.
enum {
	IMAGE_ENC_EMPTY = 0,
	IMAGE_ENC_RAW = 1,
	IMAGE_ENC_LOSSLESS = 2,
	IMAGE_ENC_LOSSY = 3,
};

// Newest layout the readers accept, and the one save writes. Versions below 3 count node path
// names differently, and rename_dependencies treats version 0 by loading and saving the file
// again.
static constexpr uint32_t FORMAT_VERSION = 3;
// Files with a higher major number are refused; the minor number has no influence on acceptance.
static constexpr uint32_t ENGINE_MAJOR = 3;
static constexpr uint32_t ENGINE_MINOR = 4;
// Fourteen words of 4 bytes take 56 bytes, which the readers include in a size check before
// skipping them.
static constexpr uint32_t RESERVED_WORDS = 14;
// Bit 24 of a property's usage: its resource value is generated on the fly and saved
// through its owner.
static constexpr uint32_t USAGE_NOT_PERSISTENT = 1u << 24;

// Without project settings the path is returned unchanged.
static String localize(const String &p_path) {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	return settings ? settings->localize_path(p_path) : p_path;
}

// A file in the directory itself is named by its file name alone.
static String relative_to(const String &p_dir, const String &p_path) {
	String relative = p_dir.relative_path_to_file(p_path);
	return relative.begins_with("./") ? relative.substr(2) : relative;
}

// Reads four bytes whatever the file held, so callers pass a zeroed array of four in case the file
// is shorter.
static bool is_magic(const uint8_t *p_bytes, const char *p_magic) {
	return memcmp(p_bytes, p_magic, 4) == 0;
}

// ---- Staged loader ----

ResourceInteractiveLoaderBinary::~ResourceInteractiveLoaderBinary() {
	// Matters for a load given up before its last stage; a completed one has closed the file
	// already.
	_close_file();
}

void ResourceInteractiveLoaderBinary::_close_file() {
	if (file) {
		free_object(file);
		file = nullptr;
	}
}

uint64_t ResourceInteractiveLoaderBinary::_bytes_left() const {
	if (!file) {
		return 0;
	}
	uint64_t pos = file->get_position();
	// Past the end the unsigned subtraction would wrap to a huge count and let the size checks
	// built on this method pass, hence the 0.
	return pos < data_length ? data_length - pos : 0;
}

// Reads p_length bytes as UTF-8 text. The length comes from the file, so it is compared with the
// bytes left before the buffer grows; a wrong count then fails without a large allocation. Length
// 0 reads nothing and gives an empty string.
static Error read_text(FileAccess *p_file, uint64_t p_left, uint32_t p_length, Vector<uint8_t> &r_buffer, String &r_string) {
	if (p_length == 0) {
		r_string = String();
		return OK;
	}
	if (uint64_t(p_length) > p_left) {
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	// The scratch buffer only grows: strings of a file are read through one allocation.
	if (r_buffer.size() < int64_t(p_length)) {
		// Vector sizes are int, so a longer text is refused before the cast.
		if (p_length > uint32_t(INT32_MAX) || r_buffer.resize(int(p_length)) != OK) {
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}
	}
	uint8_t *dst = r_buffer.ptrw();
	if (p_file->get_buffer(dst, p_length) != p_length) {
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	// At most the bytes counted, up to the first zero byte.
	uint32_t text_length = 0;
	// A count may include a terminator: for the four bytes of "abc" and a zero, text_length stops
	// at 3.
	while (text_length < p_length && dst[text_length] != 0) {
		text_length++;
	}
	r_string = String();
	if (text_length > 0) {
		r_string.parse_utf8(reinterpret_cast<const char *>(dst), int(text_length));
	}
	return OK;
}

Error ResourceInteractiveLoaderBinary::_read_string(String &r_string) {
	if (_bytes_left() < 4) {
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	uint32_t length = file->get_32();
	// The bytes left are asked for again here because the length word has just been consumed.
	return read_text(file, _bytes_left(), length, text_buffer, r_string);
}

Error ResourceInteractiveLoaderBinary::_read_name(StringName &r_name) {
	if (_bytes_left() < 4) {
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	uint32_t word = file->get_32();
	// The top bit tells the two forms of a name apart: 0x80000005 is followed by 5 bytes of text,
	// while 5 means the sixth entry of the string table.
	if (word & 0x80000000) {
		String text;
		Error err = read_text(file, _bytes_left(), word & 0x7FFFFFFF, text_buffer, text);
		if (err != OK) {
			return err;
		}
		r_name = StringName(text);
		return OK;
	}
	// An index past the table would read a name that is not there.
	if (word >= uint32_t(string_table.size())) {
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	r_name = string_table[word];
	return OK;
}

String ResourceInteractiveLoaderBinary::_resolve_external_path(const String &p_path) const {
	if (p_path.find("://") == -1 && p_path.is_rel_path()) {
		return localize(main_path.get_base_dir().plus_file(p_path));
	}
	return p_path;
}

// Reads a reference and turns it into a resource. A resource that cannot be loaded leaves a null
// value and a warning, so the rest of the file still loads; a truncated reference or an unknown
// kind is an error that ends the load.
Error ResourceInteractiveLoaderBinary::_parse_object(Variant &r_value) {
	if (_bytes_left() < 4) {
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	uint32_t kind = file->get_32();
	switch (kind) {
		case OBJECT_REF_EMPTY: {
			r_value = Variant();
		} break;
		case OBJECT_REF_EXTERNAL_PATH: {
			String type;
			String path;
			Error err = _read_string(type);
			if (err == OK) {
				err = _read_string(path);
			}
			if (err != OK) {
				return err;
			}
			path = _resolve_external_path(path);
			// The remap table is keyed by resolved paths, so the lookup has to follow
			// _resolve_external_path.
			const Map<String, String>::Element *remapped = remap_table.find(path);
			if (remapped) {
				path = remapped->value();
			}
			Ref<Resource> res = ResourceLoader::load(path, type);
			if (res.is_null()) {
				WARN_PRINT(String("Couldn't load resource: " + path).utf8().get_data());
			}
			r_value = res;
		} break;
		case OBJECT_REF_INTERNAL: {
			if (_bytes_left() < 4) {
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			uint32_t index = file->get_32();
			String path = main_path + "::" + String::from_int64(index);
			Ref<Resource> res;
			// Resources made or found earlier in this load are looked up first, under the same
			// "::" path that poll built from the entry. This finds them even when they are absent
			// from the shared cache.
			const Map<String, Ref<Resource>>::Element *created = created_by_path.find(path);
			if (created) {
				res = created->value();
			} else {
				res = ResourceLoader::load(path);
			}
			if (res.is_null()) {
				WARN_PRINT(String("Couldn't load resource: " + path).utf8().get_data());
			}
			r_value = res;
		} break;
		case OBJECT_REF_EXTERNAL_INDEX: {
			if (_bytes_left() < 4) {
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			uint32_t index = file->get_32();
			// Bad index, but the stream position is still right, so the value becomes nil and
			// reading goes on.
			if (index >= uint32_t(external_table.size())) {
				WARN_PRINT("Broken external resource! (index out of size)");
				r_value = Variant();
				break;
			}
			// The external stages run before the embedded ones, so poll has already tried to load
			// this entry and holds the result if that succeeded.
			const ExternalEntry &entry = external_table[index];
			String path = _resolve_external_path(entry.path);
			Ref<Resource> res = ResourceLoader::load(path, entry.type);
			if (res.is_null()) {
				WARN_PRINT(String("Couldn't load resource: " + path).utf8().get_data());
			}
			r_value = res;
		} break;
		default: {
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}
	}
	return OK;
}

// Reads a length, that many bytes, and the padding up to the next multiple of 4, as write_variant
// stores byte arrays. Returns false without a report; the callers turn that into an error.
bool ResourceInteractiveLoaderBinary::_read_padded_bytes(PoolVector<uint8_t> &r_bytes) {
	if (_bytes_left() < 4) {
		return false;
	}
	const uint32_t length = file->get_32();
	// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8. The 64-bit sum keeps a length near
	// 2^32 from wrapping to a small number that would pass the check below.
	const uint64_t padded = (uint64_t(length) + 3) & ~uint64_t(3);
	if (padded > _bytes_left() || length > uint32_t(INT32_MAX)) {
		return false;
	}
	if (r_bytes.resize(int(length)) != OK) {
		return false;
	}
	if (length > 0) {
		PoolVector<uint8_t>::Write w = r_bytes.write();
		if (file->get_buffer(w.ptr(), length) != length) {
			return false;
		}
	}
	// The padding is consumed so that the next value starts at its code word.
	for (uint64_t i = length; i < padded; i++) {
		file->get_8();
	}
	return true;
}

// Reads an image in one of the stored encodings. A damaged block is an error, but an image that
// cannot be built, or whose unpacker is not set, becomes a null object and the load continues.
Error ResourceInteractiveLoaderBinary::_parse_image(Variant &r_value) {
	if (_bytes_left() < 4) {
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	uint32_t encoding = file->get_32();
	if (encoding == IMAGE_ENC_EMPTY) {
		r_value = Variant(static_cast<Object *>(nullptr));
		return OK;
	}

	uint32_t width = 0;
	uint32_t height = 0;
	uint32_t mipmaps = 0;
	uint32_t format_word = 0;
	if (encoding == IMAGE_ENC_RAW) {
		if (_bytes_left() < 16) {
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}
		width = file->get_32();
		height = file->get_32();
		mipmaps = file->get_32();
		format_word = file->get_32();
		// The low 24 bits hold the pixel format and the high 8 bits a version, of which 0 is the
		// sole accepted value.
		if ((format_word >> 24) != 0) {
			ERR_PRINT("Format version for encoded binary image is too new.");
			return ERR_PARSE_ERROR;
		}
	}

	PoolVector<uint8_t> data;
	// The block is read before it is known whether the image can be built, so the stream is past
	// the data in either case.
	if (!_read_padded_bytes(data)) {
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}

	Ref<Image> image;
	if (encoding == IMAGE_ENC_RAW) {
		image.create_new();
		// The image checks the size and format it is given against the data; sides past
		// the int range are refused as sides past the limit.
		const uint32_t format_value = format_word & 0xFFFFFF;
		if (width <= uint32_t(Image::MAX_WIDTH) && height <= uint32_t(Image::MAX_HEIGHT) && format_value < uint32_t(Image::FORMAT_MAX)) {
			image->create(int(width), int(height), mipmaps != 0, Image::Format(format_value), data);
		} else {
			ERR_PRINT("Invalid size or format of a stored image.");
		}
		// create reports failure by leaving the image empty; dropping it here turns that into the
		// null value stored below.
		if (image->is_empty()) {
			image.unref();
		}
	} else if (encoding == IMAGE_ENC_LOSSLESS && Image::lossless_unpacker) {
		image = Image::lossless_unpacker(data);
	} else if (encoding == IMAGE_ENC_LOSSY && Image::lossy_unpacker) {
		image = Image::lossy_unpacker(data);
	}
	if (image.is_valid()) {
		r_value = image;
	} else {
		r_value = Variant(static_cast<Object *>(nullptr));
	}
	return OK;
}

// Pooled arrays of fixed-size elements are read as one block; in a big-endian file each
// 4-byte element is swapped back after the block read.
template <class T>
static Error read_pool_block(FileAccess *p_file, uint64_t p_left, int p_count, int p_words_per_element, PoolVector<T> &r_array) {
	// Widened before multiplying: two elements of 3 words need 24 bytes, and the largest int count
	// of 4-word elements, about 2^35 bytes, still fits.
	uint64_t bytes = uint64_t(p_count) * uint64_t(p_words_per_element) * 4;
	if (bytes > p_left) {
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	if (r_array.resize(p_count) != OK) {
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	if (p_count == 0) {
		return OK;
	}
	// The swap below walks the array in steps of 4 bytes, which would run across elements of
	// another size.
	static_assert(sizeof(T) % 4 == 0, "elements are made of 32-bit words");
	typename PoolVector<T>::Write w = r_array.write();
	uint8_t *dst = reinterpret_cast<uint8_t *>(w.ptr());
	if (p_file->get_buffer(dst, bytes) != bytes) {
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	if (p_file->get_endian_swap()) {
		// Reverses each word in place, so bytes 1 2 3 4 become 4 3 2 1. The block read leaves them
		// in file order, unlike get_32.
		for (uint64_t i = 0; i < bytes; i += 4) {
			uint8_t t0 = dst[i];
			uint8_t t1 = dst[i + 1];
			dst[i] = dst[i + 3];
			dst[i + 1] = dst[i + 2];
			dst[i + 2] = t1;
			dst[i + 3] = t0;
		}
	}
	return OK;
}

// Reads one value: a code word, then a payload that depends on the code. Containers recurse with
// p_depth + 1, and the limit bounds the stack a deeply nested file can use. Sizes are compared
// with the bytes left before memory is reserved for them.
Error ResourceInteractiveLoaderBinary::_parse_variant(Variant &r_value, int p_depth) {
	if (p_depth > MAX_NESTING_DEPTH) {
		ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "Values are nested too deeply.");
	}
	if (_bytes_left() < 4) {
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	uint32_t code = file->get_32();

	// Fixed-size payloads of floats, checked in one place.
	static const uint8_t float_counts[42] = {
		0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 0-9
		2, 4, 3, 4, 4, 6, 9, 12, 6, 0, // 10-19
		4, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 20-29
		0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 30-39
		0, 0, // 40-41
	};
	// BIN_TRANSFORM has the largest count in the table, 12, so the array holds the floats of
	// whichever code was read.
	float f[12];
	// The first test keeps an unknown code from indexing past the table; such a code then reaches
	// the default case and fails.
	if (code < 42 && float_counts[code] > 0) {
		if (_bytes_left() < uint64_t(float_counts[code]) * 4) {
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}
		for (int i = 0; i < float_counts[code]; i++) {
			f[i] = file->get_float();
		}
	}

	switch (code) {
		case BIN_NIL: {
			r_value = Variant();
		} break;
		case BIN_BOOL: {
			if (_bytes_left() < 4) {
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			r_value = file->get_32() != 0;
		} break;
		case BIN_INT: {
			if (_bytes_left() < 4) {
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			// The word is taken as signed before widening, so 0xFFFFFFFF becomes -1 and not
			// 4294967295.
			r_value = int64_t(int32_t(file->get_32()));
		} break;
		case BIN_INT64: {
			if (_bytes_left() < 8) {
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			r_value = int64_t(file->get_64());
		} break;
		case BIN_REAL: {
			if (_bytes_left() < 4) {
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			r_value = double(file->get_float());
		} break;
		case BIN_DOUBLE: {
			if (_bytes_left() < 8) {
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			r_value = file->get_double();
		} break;
		case BIN_STRING: {
			String s;
			Error err = _read_string(s);
			if (err != OK) {
				return err;
			}
			r_value = s;
		} break;
		case BIN_VECTOR2: {
			r_value = Vector2(f[0], f[1]);
		} break;
		case BIN_RECT2: {
			r_value = Rect2(f[0], f[1], f[2], f[3]);
		} break;
		case BIN_VECTOR3: {
			r_value = Vector3(f[0], f[1], f[2]);
		} break;
		case BIN_PLANE: {
			r_value = Plane(f[0], f[1], f[2], f[3]);
		} break;
		case BIN_QUAT: {
			r_value = Quat(f[0], f[1], f[2], f[3]);
		} break;
		case BIN_AABB: {
			r_value = AABB(Vector3(f[0], f[1], f[2]), Vector3(f[3], f[4], f[5]));
		} break;
		case BIN_BASIS: {
			r_value = Basis(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
		} break;
		case BIN_TRANSFORM: {
			Transform t;
			t.basis = Basis(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
			t.origin = Vector3(f[9], f[10], f[11]);
			r_value = t;
		} break;
		case BIN_TRANSFORM2D: {
			Transform2D t;
			t.elements[0] = Vector2(f[0], f[1]);
			t.elements[1] = Vector2(f[2], f[3]);
			t.elements[2] = Vector2(f[4], f[5]);
			r_value = t;
		} break;
		case BIN_COLOR: {
			r_value = Color(f[0], f[1], f[2], f[3]);
		} break;
		case BIN_IMAGE: {
			return _parse_image(r_value);
		}
		case BIN_NODE_PATH: {
			if (_bytes_left() < 4) {
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			uint32_t name_count = file->get_16();
			// One word holds the absolute flag in bit 15 and the count in the rest: 0x8002 is an
			// absolute path with two subnames.
			uint32_t sub_word = file->get_16();
			bool absolute = (sub_word & 0x8000) != 0;
			uint32_t subname_count = sub_word & 0x7FFF;
			// Files before format version 3 did not count the trailing property name.
			if (format_version < 3) {
				subname_count++;
			}
			// A name takes at least its own 4-byte word, so the two counts are checked together
			// before the vectors are sized.
			if (uint64_t(name_count + subname_count) * 4 > _bytes_left()) {
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			Vector<StringName> names;
			Vector<StringName> subnames;
			if (names.resize(int(name_count)) != OK || subnames.resize(int(subname_count)) != OK) {
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			for (uint32_t i = 0; i < name_count; i++) {
				Error err = _read_name(names.ptrw()[i]);
				if (err != OK) {
					return err;
				}
			}
			for (uint32_t i = 0; i < subname_count; i++) {
				Error err = _read_name(subnames.ptrw()[i]);
				if (err != OK) {
					return err;
				}
			}
			r_value = NodePath(names, subnames, absolute);
		} break;
		case BIN_RID: {
			if (_bytes_left() < 4) {
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			// Server handles do not outlive the run that made them: only the number is kept.
			r_value = int64_t(file->get_32());
		} break;
		case BIN_OBJECT: {
			return _parse_object(r_value);
		}
		case BIN_DICTIONARY: {
			if (_bytes_left() < 4) {
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			// The top bit is masked off and ignored; the other 31 bits are the number of pairs.
			uint32_t count = file->get_32() & 0x7FFFFFFF;
			// Every key and value takes at least its code word.
			if (uint64_t(count) * 8 > _bytes_left()) {
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			Dictionary d;
			for (uint32_t i = 0; i < count; i++) {
				Variant key;
				Error err = _parse_variant(key, p_depth + 1);
				ERR_FAIL_COND_V(err, ERR_FILE_CORRUPT);
				Variant value;
				err = _parse_variant(value, p_depth + 1);
				ERR_FAIL_COND_V(err, ERR_FILE_CORRUPT);
				// A key that occurs twice in the file ends up with its last value.
				d[key] = value;
			}
			r_value = d;
		} break;
		case BIN_ARRAY: {
			if (_bytes_left() < 4) {
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			uint32_t count = file->get_32() & 0x7FFFFFFF;
			// An element takes at least a 4-byte code, so a count of 1000 needs 4000 bytes left
			// before the array is sized for it.
			if (uint64_t(count) * 4 > _bytes_left()) {
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			Array a;
			if (a.resize(int(count)) != OK) {
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			for (uint32_t i = 0; i < count; i++) {
				Variant element;
				Error err = _parse_variant(element, p_depth + 1);
				ERR_FAIL_COND_V(err, ERR_FILE_CORRUPT);
				a[int(i)] = element;
			}
			r_value = a;
		} break;
		case BIN_BYTE_ARRAY: {
			PoolVector<uint8_t> bytes;
			if (!_read_padded_bytes(bytes)) {
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			r_value = bytes;
		} break;
		case BIN_INT_ARRAY:
		case BIN_REAL_ARRAY:
		case BIN_VECTOR2_ARRAY:
		case BIN_VECTOR3_ARRAY:
		case BIN_COLOR_ARRAY: {
			if (_bytes_left() < 4) {
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			uint32_t count = file->get_32();
			// read_pool_block takes an int, in which a larger count would turn negative.
			if (count > uint32_t(INT32_MAX)) {
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			Error err = OK;
			// The branches differ in element type and in words per element: 1 for ints and reals,
			// 2 and 3 for the vectors, 4 for colors.
			if (code == BIN_INT_ARRAY) {
				PoolVector<int> array;
				err = read_pool_block(file, _bytes_left(), int(count), 1, array);
				r_value = array;
			} else if (code == BIN_REAL_ARRAY) {
				PoolVector<real_t> array;
				err = read_pool_block(file, _bytes_left(), int(count), 1, array);
				r_value = array;
			} else if (code == BIN_VECTOR2_ARRAY) {
				PoolVector<Vector2> array;
				err = read_pool_block(file, _bytes_left(), int(count), 2, array);
				r_value = array;
			} else if (code == BIN_VECTOR3_ARRAY) {
				PoolVector<Vector3> array;
				err = read_pool_block(file, _bytes_left(), int(count), 3, array);
				r_value = array;
			} else {
				PoolVector<Color> array;
				err = read_pool_block(file, _bytes_left(), int(count), 4, array);
				r_value = array;
			}
			if (err != OK) {
				// The array was assigned before the result was checked, so a failed read has to
				// clear the partly filled value.
				r_value = Variant();
				return err;
			}
		} break;
		case BIN_STRING_ARRAY: {
			if (_bytes_left() < 4) {
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			uint32_t count = file->get_32();
			if (uint64_t(count) * 4 > _bytes_left()) {
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			PoolVector<String> strings;
			if (strings.resize(int(count)) != OK) {
				ERR_FAIL_V(ERR_FILE_CORRUPT);
			}
			{
				// The inner block ends the write access before the array is assigned to the
				// result.
				PoolVector<String>::Write w = strings.write();
				for (uint32_t i = 0; i < count; i++) {
					Error err = _read_string(w[int(i)]);
					if (err != OK) {
						return err;
					}
				}
			}
			r_value = strings;
		} break;
		default: {
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}
	}
	return OK;
}

// Entry point that starts at depth 0, so the values of different properties do not add to each
// other's nesting. It fails once the file is closed, which poll does after the main resource.
Error ResourceInteractiveLoaderBinary::parse_variant(Variant &r_value) {
	if (!file) {
		ERR_FAIL_V(ERR_FILE_CANT_READ);
	}
	return _parse_variant(r_value, 0);
}

void ResourceInteractiveLoaderBinary::set_local_path(const String &p_local_path) {
	// Without a path the embedded resources would be registered as "::N", where any
	// other file loaded the same way would find them.
	if (p_local_path != "") {
		main_path = p_local_path;
	}
}

// Sets both paths: localized_path decides whether scripts are accepted, and main_path names the
// embedded resources. A later set_local_path changes the second alone.
void ResourceInteractiveLoaderBinary::set_localized_path(const String &p_path) {
	localized_path = p_path;
	main_path = p_path;
}

Ref<Resource> ResourceInteractiveLoaderBinary::get_resource() {
	return main_resource;
}

int ResourceInteractiveLoaderBinary::get_stage() const {
	return stage;
}

int ResourceInteractiveLoaderBinary::get_stage_count() const {
	// One stage for each external entry and one for each embedded resource, in the order poll
	// works through them.
	return external_table.size() + internal_resources.size();
}

void ResourceInteractiveLoaderBinary::set_translation_remapped(bool p_remapped) {
	translation_remapped_flag = p_remapped;
}

// Records that a choice was made, so that even false overrides what poll would otherwise derive
// from the path.
void ResourceInteractiveLoaderBinary::set_allow_script(bool p_allow) {
	allow_script = p_allow;
	allow_script_set = true;
}

// Takes ownership of p_file, checks the header and fills the three tables without creating a
// resource. On failure the file is closed and error is set, which the next poll returns. The
// fields must be read in the order save writes them.
void ResourceInteractiveLoaderBinary::open(FileAccess *p_file) {
	error = OK;
	file = p_file;
	data_length = file->get_len();

	uint8_t magic[4] = {};
	file->get_buffer(magic, 4);
	if (is_magic(magic, "RSCC")) {
		// The rest of the file is the plain form after its magic, block-compressed: from
		// here on every read and position goes through the decompressing reader.
		FileAccessCompressed *fac = new_object<FileAccessCompressed>();
		// On success the decompressing reader takes over the file beneath it, so from then on just
		// the reader is freed. On failure the two are still separate and both are freed here.
		error = fac->open_after_magic(file);
		if (error != OK) {
			free_object(fac);
			_close_file();
			ERR_FAIL();
		}
		file = fac;
		data_length = file->get_len();
	} else if (!is_magic(magic, "RSRC")) {
		error = ERR_FILE_UNRECOGNIZED;
		_close_file();
		ERR_FAIL();
	}

	// Five words of 4 bytes follow: byte order, wide reals, major, minor and format version.
	if (_bytes_left() < 20) {
		error = ERR_FILE_CORRUPT;
		_close_file();
		ERR_FAIL();
	}
	// The byte-order word is read before the byte order applies.
	uint32_t big_endian = file->get_32();
	// Zero looks the same in either byte order, and another value counts as true however its bytes
	// are arranged, so this word needs no swap.
	if (big_endian) {
		file->set_endian_swap(true);
	}
	file->get_32(); // Wide reals: values always hold 32-bit floats.
	uint32_t major = file->get_32();
	file->get_32(); // Minor version.
	format_version = file->get_32();
	if (format_version > FORMAT_VERSION || major > ENGINE_MAJOR) {
		_close_file();
		error = ERR_FILE_UNRECOGNIZED;
		ERR_FAIL();
	}

	// The import offset of 8 bytes and the 56 reserved bytes must both be there, 64 in total.
	if (_read_string(main_type) != OK || _bytes_left() < 8 + RESERVED_WORDS * 4) {
		error = ERR_FILE_CORRUPT;
		_close_file();
		ERR_FAIL();
	}
	import_metadata_offset = file->get_64();
	for (uint32_t i = 0; i < RESERVED_WORDS; i++) {
		file->get_32();
	}

	// Each count is bounded by the smallest size its entries can have in what is left of
	// the file, so that nothing is allocated for entries that cannot be there.
	bool ok = _bytes_left() >= 4;
	if (ok) {
		uint32_t count = file->get_32();
		// A string takes at least its 4-byte length, so a count of 1000 needs 4000 bytes left.
		// External entries below have two strings, thus 8 bytes, and internal ones a string and an
		// offset, thus 12.
		ok = uint64_t(count) * 4 <= _bytes_left() && string_table.resize(int(count)) == OK;
		for (uint32_t i = 0; ok && i < count; i++) {
			String name;
			ok = _read_string(name) == OK;
			string_table.ptrw()[int(i)] = StringName(name);
		}
	}
	ok = ok && _bytes_left() >= 4;
	if (ok) {
		uint32_t count = file->get_32();
		ok = uint64_t(count) * 8 <= _bytes_left() && external_table.resize(int(count)) == OK;
		for (uint32_t i = 0; ok && i < count; i++) {
			ExternalEntry &entry = external_table.ptrw()[int(i)];
			ok = _read_string(entry.type) == OK && _read_string(entry.path) == OK;
		}
	}
	ok = ok && _bytes_left() >= 4;
	if (ok) {
		uint32_t count = file->get_32();
		ok = uint64_t(count) * 12 <= _bytes_left() && internal_resources.resize(int(count)) == OK;
		for (uint32_t i = 0; ok && i < count; i++) {
			InternalEntry &entry = internal_resources.ptrw()[int(i)];
			ok = _read_string(entry.path) == OK && _bytes_left() >= 8;
			if (ok) {
				entry.offset = file->get_64();
			}
		}
	}

	// One exit for the three tables: ok turns false at the first bad count or string, and the
	// later steps are then skipped.
	if (!ok || file->eof_reached()) {
		error = ERR_FILE_CORRUPT;
		_close_file();
		ERR_FAIL();
	}
}

// Performs one stage and returns. Errors are sticky: once error is set, further calls return it
// and do nothing. The stage that completes the main resource returns OK but leaves ERR_FILE_EOF
// behind, so a caller loops until it sees that value and then takes get_resource.
Error ResourceInteractiveLoaderBinary::poll() {
	if (error != OK) {
		return error;
	}

	int s = stage;
	if (s < external_table.size()) {
		// A relative entry names a file beside this one, as references to it do.
		String path = _resolve_external_path(external_table[s].path);
		const Map<String, String>::Element *remapped = remap_table.find(path);
		if (remapped) {
			path = remapped->value();
		}
		Ref<Resource> res = ResourceLoader::load(path, external_table[s].type);
		if (res.is_valid()) {
			// Held so that the dependency stays alive until the embedded resources that refer to
			// it are read.
			held_resources.push_back(res);
		} else if (ResourceLoader::get_abort_on_missing_resources()) {
			error = ERR_FILE_MISSING_DEPENDENCIES;
			ERR_FAIL_V_MSG(error, "Can't load dependency: " + path + ".");
		}
		stage++;
		return error;
	}

	s -= external_table.size();
	// Reached when the file lists no embedded resource at all, since the last one ends the load
	// with ERR_FILE_EOF.
	if (s >= internal_resources.size()) {
		error = ERR_BUG;
		ERR_FAIL_COND_V(s >= internal_resources.size(), error);
	}
	if (!file) {
		error = ERR_FILE_CANT_READ;
		ERR_FAIL_V(error);
	}

	// The saver puts the resource being saved at the end of the table, after the ones it refers
	// to.
	bool main = s == internal_resources.size() - 1;
	// A choice made through set_allow_script wins; without one the location of the file decides.
	const bool scripts_trusted = allow_script_set ? allow_script :
			ResourceLoader::trusts_scripts_of(localized_path, ResourceFormatLoaderBinary::get_allow_scripts_outside_resources());
	String path;
	// Whether the resource is entered in the cache under its path.
	bool cached_by_path = true;
	int subindex = 0;
	if (!main) {
		path = internal_resources[s].path;
		if (path.begins_with("local://")) {
			String rest = path.substr(8);
			subindex = int(rest.to_int());
			path = main_path + "::" + rest;
		}
		// Already live: references to it find the cached one. It is held for the rest of
		// this load, so that another thread dropping it meanwhile does not leave those
		// references empty; one already being destroyed is made anew.
		Ref<Resource> cached = LoadedResourceCache::get_ref(path);
		if (cached.is_valid()) {
			held_resources.push_back(cached);
			created_by_path.insert(path, cached);
			stage++;
			error = OK;
			return error;
		}
	} else if (!LoadedResourceCache::has(main_path)) {
		path = main_path;
	}

	uint64_t offset = internal_resources[s].offset;
	// The offset comes from the file, so it is checked before the seek.
	if (offset >= data_length) {
		error = ERR_FILE_CORRUPT;
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	file->seek(offset);

	String type;
	if (_read_string(type) != OK) {
		error = ERR_FILE_CORRUPT;
		return error;
	}
	// Only resource classes are created: a file must not construct arbitrary objects.
	if (!ClassDB::class_exists(type) || !ClassDB::is_parent_class(type, "Resource")) {
		error = ERR_FILE_CORRUPT;
		ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "'" + type + "' is not a resource class.");
	}
	// A script stored under a path of the file's choosing (a bundled copy) would stand in
	// the cache for that file: from a file not trusted with code it is made and set all the
	// same, under no path.
	if (!main && !scripts_trusted && !path.begins_with(main_path + "::") && ClassDB::is_parent_class(type, "Script")) {
		WARN_PRINT("Not setting the path of a script loaded from outside \"res://\": " + localized_path + ".");
		cached_by_path = false;
	}
	Object *obj = ClassDB::instance(type);
	if (!obj) {
		error = ERR_FILE_CORRUPT;
		ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "Cannot create an object of the class '" + type + "'.");
	}
	// Confirms on the object itself what the class lookup above said; a mismatch frees the object,
	// which no reference holds yet.
	Resource *created = Object::cast_to<Resource>(obj);
	if (!created) {
		free_object(obj);
		error = ERR_FILE_CORRUPT;
		ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "'" + type + "' is not a resource class.");
	}
	Ref<Resource> res(created);
	// Keeping the number from the file lets a later save write the resource under the same one.
	res->set_subindex(subindex);

	if (!scripts_trusted) {
		// The identifiers of objects made by this load go to the property filter and to
		// drop_refused_scripts below.
		made_by_file.insert(res->get_instance_id());
	}

	if (_bytes_left() < 4) {
		error = ERR_FILE_CORRUPT;
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	uint32_t property_count = file->get_32();
	// Each property takes at least a name word and a value code.
	if (uint64_t(property_count) * 8 > _bytes_left()) {
		error = ERR_FILE_CORRUPT;
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	for (uint32_t i = 0; i < property_count; i++) {
		StringName name;
		Error err = _read_name(name);
		if (err != OK) {
			error = err;
			return error;
		}
		// An empty name cannot denote a property, so it is taken as a sign of damage.
		if (name == StringName()) {
			error = ERR_FILE_CORRUPT;
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}
		Variant value;
		err = parse_variant(value);
		if (err != OK) {
			error = err;
			return error;
		}
		// The test comes after the value has been parsed, so that skipping a refused property
		// leaves the stream at the start of the next one.
		if (!scripts_trusted && !ResourceLoader::may_set_from_untrusted(localized_path, res.ptr(), name, value, made_by_file)) {
			continue;
		}
		res->set(name, value);
	}
	if (!scripts_trusted) {
		// Runs after the last property is set and before the cache entry, so other loads do not
		// find the resource in its unfiltered state.
		res->drop_refused_scripts(localized_path, made_by_file);
	}

	// Entered in the cache only once complete: a load on another thread takes a cached
	// resource as finished, and a failed read must leave nothing half-made there. The test
	// and the entry at once, since another load of this file may finish at the same moment:
	// a copy it entered first keeps the path, and this load goes on with its own.
	if (cached_by_path && !path.empty()) {
		ResourceLoader::enter_cache(res, path);
	}
	stage++;
	// Held until the loader goes away, because a resource that no later one refers to would
	// otherwise be freed straight after its stage.
	held_resources.push_back(res);
	if (!main) {
		// Registered after completion, so a reference resolves to resources that stand earlier in
		// the table.
		created_by_path.insert(path, res);
		error = OK;
		return OK;
	}

	// The last stage closes the file at once and not when the loader is destroyed, so the file can
	// be replaced while the loader still exists.
	_close_file();
	main_resource = res;
	res->mark_translation_remapped(translation_remapped_flag);
	error = ERR_FILE_EOF;
	return OK;
}

// ---- Loader plug-in ----

bool ResourceFormatLoaderBinary::allow_scripts_outside_resources = false;
Ref<ResourceFormatLoaderBinary> ResourceFormatLoaderBinary::singleton;

// Opens the file and reads its tables; the caller drives the rest through poll. A loader is
// returned even when the header was refused, and its error then shows up in r_error and in the
// first poll.
Ref<ResourceInteractiveLoader> ResourceFormatLoaderBinary::load_interactive(const String &p_path,
		const String &p_original_path, Error *r_error) {
	if (r_error) {
		*r_error = ERR_FILE_CANT_OPEN;
	}
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	ERR_FAIL_COND_V(err != OK, Ref<ResourceInteractiveLoader>());

	Ref<ResourceInteractiveLoaderBinary> loader;
	loader.create_new();
	// The original path, if given, names the resource and its embedded parts, while the bytes come
	// from p_path.
	loader->set_localized_path(localize(p_original_path != "" ? p_original_path : p_path));
	loader->open(f);
	if (r_error) {
		*r_error = loader->error == ERR_FILE_EOF ? OK : loader->error;
	}
	return loader;
}

// Sorting precedes lowering, so the order follows the names as registered. Results are appended to
// what r_out already holds.
static void sort_lowered(List<String> &p_extensions, List<String> *r_out) {
	p_extensions.sort();
	for (const List<String>::Element *e = p_extensions.front(); e; e = e->next()) {
		r_out->push_back(e->get().to_lower());
	}
}

void ResourceFormatLoaderBinary::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const {
	// No type means no restriction, so the full list is given.
	if (p_type == "") {
		get_recognized_extensions(p_extensions);
		return;
	}
	List<String> extensions;
	ClassDB::get_extensions_for_class(p_type, &extensions);
	sort_lowered(extensions, p_extensions);
}

void ResourceFormatLoaderBinary::get_recognized_extensions(List<String> *p_extensions) const {
	List<String> extensions;
	ClassDB::get_resource_extensions(&extensions);
	sort_lowered(extensions, p_extensions);
}

bool ResourceFormatLoaderBinary::handles_type(const String &p_type) const {
	(void)p_type;
	return true;
}

// Reads the header up to the class name and stops, without the tables or any resource. Problems
// found by its own checks give an empty string, where open would print an error.
String ResourceFormatLoaderBinary::get_resource_type(const String &p_path) const {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f) {
		return "";
	}
	// The header alone, without reports: a file that is not a binary resource simply has
	// no type here.
	Ref<ResourceInteractiveLoaderBinary> loader;
	loader.create_new();
	loader->set_localized_path(localize(p_path));
	// From here the loader owns the file, so the early returns below free it through the loader's
	// destructor.
	loader->file = f;
	loader->data_length = f->get_len();
	uint8_t magic[4] = {};
	f->get_buffer(magic, 4);
	if (is_magic(magic, "RSCC")) {
		FileAccessCompressed *fac = new_object<FileAccessCompressed>();
		if (fac->open_after_magic(f) != OK) {
			free_object(fac);
			return "";
		}
		f = fac;
		// The reader has taken over the plain file, so it replaces it in the loader, together with
		// the decompressed length.
		loader->file = f;
		loader->data_length = f->get_len();
	} else if (!is_magic(magic, "RSRC") || loader->_bytes_left() < 20) {
		return "";
	}
	if (loader->_bytes_left() < 20) {
		return "";
	}
	if (f->get_32()) {
		f->set_endian_swap(true);
	}
	f->get_32();
	uint32_t major = f->get_32();
	f->get_32();
	uint32_t version = f->get_32();
	if (version > FORMAT_VERSION || major > ENGINE_MAJOR) {
		return "";
	}
	// A length past the end of the file gives no type rather than a report.
	if (loader->_bytes_left() < 4) {
		return "";
	}
	uint32_t length = f->get_32();
	if (length > loader->_bytes_left()) {
		return "";
	}
	String type;
	read_text(f, loader->_bytes_left(), length, loader->text_buffer, type);
	return type;
}

// Lists the external table. open fills it without loading the entries, so a file with missing
// dependencies can still be inspected. Nothing is appended when the file is refused.
void ResourceFormatLoaderBinary::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	ERR_FAIL_COND(!f);

	Ref<ResourceInteractiveLoaderBinary> loader;
	loader.create_new();
	loader->set_localized_path(localize(p_path));
	loader->open(f);
	if (loader->error != OK) {
		return;
	}
	for (int i = 0; i < loader->external_table.size(); i++) {
		const ResourceInteractiveLoaderBinary::ExternalEntry &entry = loader->external_table[i];
		if (p_add_types && entry.type != "") {
			// With types the entry has the form "path::type"; an entry without a stored type is
			// given as the bare path.
			p_dependencies->push_back(entry.path + "::" + entry.type);
		} else {
			p_dependencies->push_back(entry.path);
		}
	}
}

// ---- Saver ----

namespace {

// Identifies one generated property value by owner and property name. Owners are ordered by
// address, which is enough for a map that lives during one save.
struct NonPersistentKey {
	Resource *resource = nullptr;
	StringName name;

	bool operator<(const NonPersistentKey &p_other) const {
		if (resource != p_other.resource) {
			return resource < p_other.resource;
		}
		return name < p_other.name;
	}
};

// A property ready to be written: its name as a position in the string table, and its value.
struct SavedProperty {
	uint32_t name_index = 0;
	Variant value;
};

// What will be written for one embedded resource. Records are gathered in memory because the
// string table stands before them in the file and is complete just after their names are known.
struct SavedRecord {
	String type;
	List<SavedProperty> properties;
};

// State of one save. find_resources fills the collected resources, external numbers and saving
// order; save then completes the string table and assigns sub-resource numbers; write_variant
// relies on these to write references. Running the steps in another order would give references to
// numbers that do not exist yet.
struct BinarySaveContext {
	String target_dir;
	String target_path;
	bool use_relative_paths = false;
	bool bundle = false;
	bool omit_editor_properties = false;
	bool write_big_endian = false;
	bool replace_subresource_paths = false;
	FileAccess *file = nullptr;
	Set<Ref<Resource>> collected;
	Map<NonPersistentKey, Ref<Resource>> non_persistent_values;
	Map<StringName, int> string_indices;
	Vector<StringName> string_table;
	Map<Ref<Resource>, int> external_indices;
	// Order of the records: a resource is appended after those found in its properties, so the
	// loader has created them by the time it refers to them, and the resource being saved comes
	// last.
	List<Ref<Resource>> saved_order;
	// Embedded resources whose properties are being collected: meeting one again closes a
	// cycle, which would otherwise be walked until the depth limit and store each of its
	// resources once per turn.
	Set<Ref<Resource>> visiting;
	// Counts the calls of find_resources on the stack. Unlike p_depth it does not restart at each
	// property value, so it also bounds long chains of embedded resources.
	int walk_depth = 0;

	// Returns the position of a name and appends it on first use. It may add names only until save
	// writes the table.
	int string_index(const StringName &p_name) {
		const Map<StringName, int>::Element *e = string_indices.find(p_name);
		if (e) {
			return e->value();
		}
		int index = string_table.size();
		string_table.push_back(p_name);
		string_indices.insert(p_name, index);
		return index;
	}

	void find_resources(const Variant &p_value, bool p_main, int p_depth);
	void write_variant(const Variant &p_value, int p_depth);
	void write_name(const StringName &p_name);
};

// Values nest no deeper in a saved file than the reader accepts.
constexpr int SAVE_MAX_DEPTH = ResourceInteractiveLoaderBinary::MAX_NESTING_DEPTH;

// Bounds the whole walk, through values and chains of embedded resources together, so
// that it cannot run out of stack.
constexpr int SAVE_MAX_WALK_DEPTH = 16 * SAVE_MAX_DEPTH;

// Walks a value and sorts the resources it meets into external ones, which are just numbered, and
// embedded ones, which are walked and queued for saving. It also collects the names of node paths.
// p_main marks the resource being saved, which is embedded even though it has a path of its own.
void BinarySaveContext::find_resources(const Variant &p_value, bool p_main, int p_depth) {
	if (p_depth > SAVE_MAX_DEPTH || walk_depth >= SAVE_MAX_WALK_DEPTH) {
		ERR_PRINT("Values are nested too deeply to be saved.");
		return;
	}
	// The destructor lowers the count on every return path, including the early ones in the object
	// case.
	struct WalkLevel {
		int &depth;
		explicit WalkLevel(int &p_depth) :
				depth(p_depth) { depth++; }
		~WalkLevel() { depth--; }
	} level(walk_depth);
	switch (p_value.get_type()) {
		case Variant::OBJECT: {
			Ref<Resource> res = Ref<Resource>::from_variant(p_value);
			if (res.is_null() || external_indices.has(res)) {
				return;
			}
			String path = res->get_path();
			// A path without "::" belongs to a separate file, so the resource becomes an external
			// reference unless bundling is on. A path with "::" marks a resource that lives inside
			// another file and is stored here.
			if (!p_main && !bundle && path != "" && path.find("::") == -1) {
				if (path == target_path) {
					ERR_PRINT(String("Circular reference to resource being saved found: '" + target_path +
										  "' will be null next time it's loaded.")
									.utf8()
									.get_data());
					return;
				}
				// Numbers run from 0 in order of discovery; save uses them as positions in the
				// external table.
				int index = external_indices.size();
				external_indices.insert(res, index);
				return;
			}
			if (collected.has(res)) {
				return;
			}
			if (visiting.has(res)) {
				// The resource that closes the cycle is created after the one that refers
				// back to it, so that reference cannot be restored.
				ERR_PRINT("Circular reference between embedded resources found: the reference back to one of them will be null next time it's loaded.");
				return;
			}
			visiting.insert(res);
			List<PropertyInfo> properties;
			res->get_property_list(&properties);
			for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
				const PropertyInfo &info = e->get();
				if (!(info.usage & PROPERTY_USAGE_STORAGE)) {
					continue;
				}
				Variant value = res->get(info.name);
				if (info.usage & USAGE_NOT_PERSISTENT) {
					Ref<Resource> sub = Ref<Resource>::from_variant(value);
					if (sub.is_valid()) {
						NonPersistentKey key;
						// The object obtained here is remembered, since getting the property again
						// could generate a different one that was not collected.
						key.resource = res.ptr();
						key.name = info.name;
						non_persistent_values.insert(key, sub);
						// Stored once, however many owners generate it.
						if (!collected.has(sub)) {
							collected.insert(sub);
							saved_order.push_back(sub);
						}
					}
				} else {
					// A property value starts at the top of its record, as it is written.
					find_resources(value, false, 0);
				}
			}
			// Marked as finished after its properties: from now on another reference to it is an
			// ordinary shared one, no longer a cycle.
			visiting.erase(res);
			collected.insert(res);
			saved_order.push_back(res);
		} break;
		case Variant::ARRAY: {
			Array a = p_value;
			for (int i = 0; i < a.size(); i++) {
				find_resources(a[i], false, p_depth + 1);
			}
		} break;
		case Variant::DICTIONARY: {
			Dictionary d = p_value;
			List<Variant> keys;
			d.get_key_list(&keys);
			for (const List<Variant>::Element *e = keys.front(); e; e = e->next()) {
				find_resources(e->get(), false, p_depth + 1);
				find_resources(d[e->get()], false, p_depth + 1);
			}
		} break;
		case Variant::NODE_PATH: {
			NodePath np = p_value;
			for (int i = 0; i < np.get_name_count(); i++) {
				// Names entered here can be written as an index; write_name spells out the ones
				// the walk did not reach.
				string_index(np.get_name(i));
			}
			for (int i = 0; i < np.get_subname_count(); i++) {
				string_index(np.get_subname(i));
			}
		} break;
		default: {
		}
	}
}

// Writes the table position if the name has one, else the text itself, which matches the two forms
// _read_name accepts.
void BinarySaveContext::write_name(const StringName &p_name) {
	const Map<StringName, int>::Element *e = string_indices.find(p_name);
	if (e) {
		file->store_32(uint32_t(e->value()));
	} else {
		file->store_counted_utf8(String(p_name), true);
	}
}

// Writes a count and the elements word by word. Going through store_32 applies the byte order of
// the file to each word, which read_pool_block undoes after its block read.
template <class T>
static void store_pool_words(FileAccess *p_file, const PoolVector<T> &p_array, int p_words_per_element) {
	int count = p_array.size();
	p_file->store_32(uint32_t(count));
	if (count == 0) {
		return;
	}
	typename PoolVector<T>::Read r = p_array.read();
	const uint8_t *src = reinterpret_cast<const uint8_t *>(r.ptr());
	uint64_t words = uint64_t(count) * uint64_t(p_words_per_element);
	for (uint64_t i = 0; i < words; i++) {
		uint32_t word;
		// Copied through memcpy because the elements are not uint32_t objects and may not be read
		// as such.
		memcpy(&word, src + i * 4, 4);
		p_file->store_32(word);
	}
}

static void store_padding(FileAccess *p_file, uint64_t p_length) {
	// For a length of 5 this gives 3 bytes of padding; for 8 it gives 4, which means the block is
	// already aligned and nothing is written.
	uint64_t extra = 4 - (p_length % 4);
	if (extra < 4) {
		for (uint64_t i = 0; i < extra; i++) {
			p_file->store_8(0);
		}
	}
}

// Writes one value as a code word and its payload, the counterpart of _parse_variant: a change to
// the layout on one side needs the same change on the other. Containers recurse with p_depth + 1.
void BinarySaveContext::write_variant(const Variant &p_value, int p_depth) {
	FileAccess *f = file;
	// The reader refuses any value below its depth limit, so a container whose elements
	// would lie there is stored as nil instead: the file stays readable.
	if (p_depth >= SAVE_MAX_DEPTH &&
			((p_value.get_type() == Variant::ARRAY && Array(p_value).size() > 0) ||
					(p_value.get_type() == Variant::DICTIONARY && Dictionary(p_value).size() > 0))) {
		ERR_PRINT("Values are nested too deeply to be saved.");
		f->store_32(BIN_NIL);
		return;
	}
	switch (p_value.get_type()) {
		case Variant::NIL: {
			f->store_32(BIN_NIL);
		} break;
		case Variant::BOOL: {
			f->store_32(BIN_BOOL);
			f->store_32(bool(p_value) ? 1 : 0);
		} break;
		case Variant::INT: {
			int64_t v = p_value;
			// Picks the shorter form when the value survives it: 2147483647 is stored in 32 bits,
			// 2147483648 in 64.
			if (v >= INT32_MIN && v <= INT32_MAX) {
				f->store_32(BIN_INT);
				f->store_32(uint32_t(int32_t(v)));
			} else {
				f->store_32(BIN_INT64);
				f->store_64(uint64_t(v));
			}
		} break;
		case Variant::REAL: {
			double d = p_value;
			float fl = float(d);
			// A float is used when it gives back the same double: 0.5 does, 0.1 does not. NaN
			// compares unequal to itself and is therefore stored as a double.
			if (double(fl) == d) {
				f->store_32(BIN_REAL);
				f->store_float(fl);
			} else {
				f->store_32(BIN_DOUBLE);
				f->store_double(d);
			}
		} break;
		case Variant::STRING: {
			f->store_32(BIN_STRING);
			f->store_counted_utf8(p_value);
		} break;
		case Variant::VECTOR2: {
			f->store_32(BIN_VECTOR2);
			Vector2 v = p_value;
			f->store_float(v.x);
			f->store_float(v.y);
		} break;
		case Variant::RECT2: {
			f->store_32(BIN_RECT2);
			Rect2 v = p_value;
			f->store_float(v.position.x);
			f->store_float(v.position.y);
			f->store_float(v.size.x);
			f->store_float(v.size.y);
		} break;
		case Variant::VECTOR3: {
			f->store_32(BIN_VECTOR3);
			Vector3 v = p_value;
			f->store_float(v.x);
			f->store_float(v.y);
			f->store_float(v.z);
		} break;
		case Variant::PLANE: {
			f->store_32(BIN_PLANE);
			Plane v = p_value;
			f->store_float(v.normal.x);
			f->store_float(v.normal.y);
			f->store_float(v.normal.z);
			f->store_float(v.d);
		} break;
		case Variant::QUAT: {
			f->store_32(BIN_QUAT);
			Quat v = p_value;
			f->store_float(v.x);
			f->store_float(v.y);
			f->store_float(v.z);
			f->store_float(v.w);
		} break;
		case Variant::AABB: {
			f->store_32(BIN_AABB);
			AABB v = p_value;
			f->store_float(v.position.x);
			f->store_float(v.position.y);
			f->store_float(v.position.z);
			f->store_float(v.size.x);
			f->store_float(v.size.y);
			f->store_float(v.size.z);
		} break;
		case Variant::BASIS:
		case Variant::TRANSFORM: {
			// Both kinds share the nine basis values; a plain basis is put into a transform so
			// that one loop writes either, and the origin follows for transforms alone.
			Transform t;
			if (p_value.get_type() == Variant::BASIS) {
				f->store_32(BIN_BASIS);
				t.basis = p_value;
			} else {
				f->store_32(BIN_TRANSFORM);
				t = p_value;
			}
			for (int i = 0; i < 3; i++) {
				f->store_float(t.basis.elements[i].x);
				f->store_float(t.basis.elements[i].y);
				f->store_float(t.basis.elements[i].z);
			}
			if (p_value.get_type() == Variant::TRANSFORM) {
				f->store_float(t.origin.x);
				f->store_float(t.origin.y);
				f->store_float(t.origin.z);
			}
		} break;
		case Variant::TRANSFORM2D: {
			f->store_32(BIN_TRANSFORM2D);
			Transform2D t = p_value;
			for (int i = 0; i < 3; i++) {
				f->store_float(t.elements[i].x);
				f->store_float(t.elements[i].y);
			}
		} break;
		case Variant::COLOR: {
			f->store_32(BIN_COLOR);
			Color c = p_value;
			f->store_float(c.r);
			f->store_float(c.g);
			f->store_float(c.b);
			f->store_float(c.a);
		} break;
		case Variant::NODE_PATH: {
			f->store_32(BIN_NODE_PATH);
			NodePath np = p_value;
			f->store_16(uint16_t(np.get_name_count()));
			uint16_t sub_word = uint16_t(np.get_subname_count() & 0x7FFF);
			if (np.is_absolute()) {
				// Bit 15 carries the flag beside the count, so an absolute path with two subnames
				// is stored as 0x8002.
				sub_word |= 0x8000;
			}
			f->store_16(sub_word);
			for (int i = 0; i < np.get_name_count(); i++) {
				write_name(np.get_name(i));
			}
			for (int i = 0; i < np.get_subname_count(); i++) {
				write_name(np.get_subname(i));
			}
		} break;
		case Variant::_RID: {
			f->store_32(BIN_RID);
			WARN_PRINT("Can't save RIDs.");
			RID rid = p_value;
			// The number is still written after the warning, because the loader reads a word after
			// this code; it comes back as a plain integer.
			f->store_32(rid.get_id());
		} break;
		case Variant::OBJECT: {
			f->store_32(BIN_OBJECT);
			Ref<Resource> res = Ref<Resource>::from_variant(p_value);
			if (res.is_null()) {
				f->store_32(OBJECT_REF_EMPTY);
				return;
			}
			// The branches follow the decisions of find_resources: a resource with its own file is
			// looked up among the external ones, the rest must have been collected.
			String path = res->get_path();
			if (path != "" && path.find("::") == -1) {
				const Map<Ref<Resource>, int>::Element *e = external_indices.find(res);
				if (!e && bundle && path != target_path && collected.has(res)) {
					// Stored in this file under its own path: the loader registers it under
					// that path before anything refers to it, so the path finds it.
					f->store_32(OBJECT_REF_EXTERNAL_PATH);
					f->store_counted_utf8(res->get_saved_class());
					f->store_counted_utf8(path);
					return;
				}
				if (!e) {
					// The resource being saved, reached through a circular reference.
					f->store_32(OBJECT_REF_EMPTY);
					return;
				}
				f->store_32(OBJECT_REF_EXTERNAL_INDEX);
				f->store_32(uint32_t(e->value()));
				return;
			}
			// An empty reference is written before the error is reported, so the stream stays
			// complete although the resource is missing.
			if (!collected.has(res)) {
				f->store_32(OBJECT_REF_EMPTY);
				ERR_FAIL();
			}
			f->store_32(OBJECT_REF_INTERNAL);
			// save has given embedded resources their numbers before it writes records; the loader
			// joins this number to the main path to find the resource.
			f->store_32(uint32_t(res->get_subindex()));
		} break;
		case Variant::DICTIONARY: {
			f->store_32(BIN_DICTIONARY);
			Dictionary d = p_value;
			f->store_32(uint32_t(d.size()));
			List<Variant> keys;
			d.get_key_list(&keys);
			for (const List<Variant>::Element *e = keys.front(); e; e = e->next()) {
				write_variant(e->get(), p_depth + 1);
				write_variant(d[e->get()], p_depth + 1);
			}
		} break;
		case Variant::ARRAY: {
			f->store_32(BIN_ARRAY);
			Array a = p_value;
			f->store_32(uint32_t(a.size()));
			for (int i = 0; i < a.size(); i++) {
				write_variant(a[i], p_depth + 1);
			}
		} break;
		case Variant::POOL_BYTE_ARRAY: {
			f->store_32(BIN_BYTE_ARRAY);
			PoolVector<uint8_t> bytes = p_value;
			int count = bytes.size();
			f->store_32(uint32_t(count));
			if (count > 0) {
				PoolVector<uint8_t>::Read r = bytes.read();
				f->store_buffer(r.ptr(), uint64_t(count));
			}
			// The length word holds the true size, so the reader can tell the data from the
			// padding.
			store_padding(f, uint64_t(count));
		} break;
		case Variant::POOL_INT_ARRAY: {
			f->store_32(BIN_INT_ARRAY);
			store_pool_words(f, PoolVector<int>(p_value), 1);
		} break;
		case Variant::POOL_REAL_ARRAY: {
			f->store_32(BIN_REAL_ARRAY);
			store_pool_words(f, PoolVector<real_t>(p_value), 1);
		} break;
		case Variant::POOL_STRING_ARRAY: {
			f->store_32(BIN_STRING_ARRAY);
			PoolVector<String> strings = p_value;
			f->store_32(uint32_t(strings.size()));
			PoolVector<String>::Read r = strings.read();
			for (int i = 0; i < strings.size(); i++) {
				f->store_counted_utf8(r[i]);
			}
		} break;
		case Variant::POOL_VECTOR2_ARRAY: {
			f->store_32(BIN_VECTOR2_ARRAY);
			store_pool_words(f, PoolVector<Vector2>(p_value), 2);
		} break;
		case Variant::POOL_VECTOR3_ARRAY: {
			f->store_32(BIN_VECTOR3_ARRAY);
			store_pool_words(f, PoolVector<Vector3>(p_value), 3);
		} break;
		case Variant::POOL_COLOR_ARRAY: {
			f->store_32(BIN_COLOR_ARRAY);
			store_pool_words(f, PoolVector<Color>(p_value), 4);
		} break;
		default: {
			ERR_FAIL();
		}
	}
}

// ERR_FILE_EOF describes a position and not a failed write, so it does not count.
bool file_failed(FileAccess *p_file) {
	Error err = p_file->get_error();
	return err != OK && err != ERR_FILE_EOF;
}

// Puts a fully written temporary file in place of the target. On failure the target is
// as it was and the temporary file is gone.
Error replace_with_temporary(const String &p_temp_path, const String &p_path) {
	// Without access through the target's directory, the temporary file is removed by way of the
	// plain file system.
	DirAccess *dir = DirAccess::create_for_path(p_path);
	if (!dir) {
		DirAccess *fs = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
		if (fs) {
			fs->remove(p_temp_path);
			free_object(fs);
		}
		ERR_FAIL_V_MSG(ERR_CANT_CREATE, "No directory access for \"" + p_path + "\".");
	}
	// rename replaces the target in one step: there is never a moment without a file.
	Error err = dir->rename(p_temp_path, p_path);
	if (err != OK) {
		dir->remove(p_temp_path);
	}
	free_object(dir);
	ERR_FAIL_COND_V_MSG(err != OK, err, "Could not replace \"" + p_path + "\".");
	return OK;
}

} // namespace

Ref<ResourceFormatSaverBinary> ResourceFormatSaverBinary::singleton;

// Works in a fixed order: walk the graph, write the header, gather the records in memory, write
// the names, the external table and the internal table with blank offsets, then the records, and
// at last fill in the offsets. The target is replaced after the last step has succeeded.
Error ResourceFormatSaverBinary::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
	ERR_FAIL_COND_V(p_resource.is_null(), ERR_INVALID_PARAMETER);
	String local_path = localize(p_path);

	const bool compressed = p_flags & ResourceSaver::FLAG_COMPRESS;

	// Written under a temporary name, so that a save that fails half way leaves the old
	// file as it was.
	String temp_path = p_path + ".tmp";
	Error err;
	FileAccess *f = nullptr;
	if (compressed) {
		FileAccessCompressed *fac = new_object<FileAccessCompressed>();
		fac->configure("RSCC", Compression::MODE_ZSTD);
		err = fac->reopen(temp_path, FileAccess::WRITE);
		if (err != OK) {
			free_object(fac);
		} else {
			f = fac;
		}
	} else {
		f = FileAccess::open(temp_path, FileAccess::WRITE, &err);
	}
	ERR_FAIL_COND_V(err != OK, err);

	BinarySaveContext ctx;
	ctx.file = f;
	ctx.use_relative_paths = p_flags & ResourceSaver::FLAG_RELATIVE_PATHS;
	ctx.bundle = p_flags & ResourceSaver::FLAG_BUNDLE_RESOURCES;
	ctx.omit_editor_properties = p_flags & ResourceSaver::FLAG_OMIT_EDITOR_PROPERTIES;
	ctx.write_big_endian = p_flags & ResourceSaver::FLAG_SAVE_BIG_ENDIAN;
	// Embedded resources take over paths of the new file just when it lies inside the project.
	ctx.replace_subresource_paths = (p_flags & ResourceSaver::FLAG_REPLACE_SUBRESOURCE_PATHS) &&
			local_path.begins_with("res://");
	ctx.target_dir = local_path.get_base_dir();
	ctx.target_path = local_path;

	// Has to run before anything is gathered or written, since the later steps read the saving
	// order and the external numbers it leaves in ctx.
	ctx.find_resources(p_resource, true, 0);

	// The compressed container carries its own magic in place of this one.
	if (!compressed) {
		f->store_buffer(reinterpret_cast<const uint8_t *>("RSRC"), 4);
	}
	if (ctx.write_big_endian) {
		f->store_32(1);
		// Set after the first word, because the readers take that word before they know the byte
		// order.
		f->set_endian_swap(true);
	} else {
		f->store_32(0);
	}
	f->store_32(0); // Reals are 32-bit floats.
	f->store_32(ENGINE_MAJOR);
	f->store_32(ENGINE_MINOR);
	f->store_32(FORMAT_VERSION);
	if (file_failed(f)) {
		f->close_discarding();
		free_object(f);
		return ERR_CANT_CREATE;
	}

	f->store_counted_utf8(p_resource->get_class());
	f->store_64(0); // Import metadata offset.
	for (uint32_t i = 0; i < RESERVED_WORDS; i++) {
		f->store_32(0);
	}

	// One record per entry of saved_order, in the same order; the offsets are matched to the
	// internal table by position further down.
	List<SavedRecord> records;
	for (const List<Ref<Resource>>::Element *e = ctx.saved_order.front(); e; e = e->next()) {
		const Ref<Resource> &res = e->get();
		SavedRecord &record = records.push_back(SavedRecord())->get();
		record.type = res->get_class();
		List<PropertyInfo> properties;
		res->get_property_list(&properties);
		for (const List<PropertyInfo>::Element *p = properties.front(); p; p = p->next()) {
			const PropertyInfo &info = p->get();
			if (!(info.usage & PROPERTY_USAGE_STORAGE)) {
				continue;
			}
			if (ctx.omit_editor_properties && info.name.begins_with("__editor")) {
				continue;
			}
			SavedProperty property;
			// The name enters the table even when the value is then left out as default.
			property.name_index = uint32_t(ctx.string_index(info.name));
			if (info.usage & USAGE_NOT_PERSISTENT) {
				NonPersistentKey key;
				key.resource = res.ptr();
				key.name = info.name;
				const Map<NonPersistentKey, Ref<Resource>>::Element *np = ctx.non_persistent_values.find(key);
				// Uses the object found during the walk. If there was none, the property is stored
				// as nil or left out as a default.
				property.value = np ? Variant(np->value()) : Variant();
			} else {
				property.value = res->get(info.name);
			}
			Variant default_value = ClassDB::get_class_default_value(res->get_class_name(), info.name);
			// Values equal to the class default are left out to be supplied by the class on
			// loading. A nil default is no ground for leaving a value out.
			if (default_value.get_type() != Variant::NIL && property.value == default_value) {
				continue;
			}
			record.properties.push_back(property);
		}
	}

	// The table is final from here on; a name that is still missing is written inline by
	// write_name.
	f->store_32(uint32_t(ctx.string_table.size()));
	for (int i = 0; i < ctx.string_table.size(); i++) {
		f->store_counted_utf8(String(ctx.string_table[i]));
	}

	Vector<Ref<Resource>> externals;
	externals.resize(ctx.external_indices.size());
	for (const Map<Ref<Resource>, int>::Element *e = ctx.external_indices.front(); e; e = e->next()) {
		// The map is ordered by resource, the file by number, so the entries are put into place by
		// their index first.
		externals.ptrw()[e->value()] = e->key();
	}
	f->store_32(uint32_t(externals.size()));
	for (int i = 0; i < externals.size(); i++) {
		f->store_counted_utf8(externals[i]->get_saved_class());
		String path = externals[i]->get_path();
		if (ctx.use_relative_paths) {
			path = relative_to(ctx.target_dir, path);
		}
		f->store_counted_utf8(path);
	}

	// Sub-resource indices: the ones already held are kept unless two resources share
	// one; the rest continue after the largest in use.
	Set<int> used_indices;
	int max_index = 0;
	for (const List<Ref<Resource>>::Element *e = ctx.saved_order.front(); e; e = e->next()) {
		const Ref<Resource> &res = e->get();
		String path = res->get_path();
		// First pass over embedded resources: a number seen for the second time is reset to 0,
		// which marks it as open. With 3, 3 and 0 the first keeps 3, and the second pass gives the
		// others 4 and 5.
		if ((path == "" || path.find("::") != -1) && res->get_subindex() != 0) {
			if (used_indices.has(res->get_subindex())) {
				res->set_subindex(0);
			} else {
				used_indices.insert(res->get_subindex());
				if (res->get_subindex() > max_index) {
					max_index = res->get_subindex();
				}
			}
		}
	}

	f->store_32(uint32_t(ctx.saved_order.size()));
	Vector<uint64_t> offset_positions;
	for (const List<Ref<Resource>>::Element *e = ctx.saved_order.front(); e; e = e->next()) {
		const Ref<Resource> &res = e->get();
		String path = res->get_path();
		if (path == "" || path.find("::") != -1) {
			if (res->get_subindex() == 0) {
				// Counting on from the largest number in use keeps the new one clear of those held
				// by resources further down the list.
				max_index++;
				res->set_subindex(max_index);
				used_indices.insert(max_index);
			}
			f->store_counted_utf8("local://" + String::from_int64(res->get_subindex()));
			if (ctx.replace_subresource_paths) {
				// Gives the live resource the same "::" path the loader will build from this
				// entry.
				res->set_path(ctx.target_path + "::" + String::from_int64(res->get_subindex()), true);
			}
		} else {
			f->store_counted_utf8(path);
		}
		// The records are not written yet, so their offsets are unknown; the place of each blank
		// is remembered to be filled in later.
		offset_positions.push_back(f->get_position());
		f->store_64(0);
	}

	Vector<uint64_t> offsets;
	for (const List<SavedRecord>::Element *e = records.front(); e; e = e->next()) {
		const SavedRecord &record = e->get();
		// Offsets are positions in the stream as written. The plain form counts its 4-byte magic,
		// the compressed form has none in its content, and the loader measures in the same way.
		offsets.push_back(f->get_position());
		f->store_counted_utf8(record.type);
		f->store_32(uint32_t(record.properties.size()));
		for (const List<SavedProperty>::Element *p = record.properties.front(); p; p = p->next()) {
			// A plain index leaves the top bit clear, which makes _read_name look it up in the
			// table.
			f->store_32(p->get().name_index);
			// Depth restarts at 0 for each property, as it does in parse_variant.
			ctx.write_variant(p->get().value, 0);
		}
	}

	for (int i = 0; i < offsets.size(); i++) {
		// offset_positions and offsets run in step, because both were filled by going through the
		// resources in saving order.
		f->seek(offset_positions[i]);
		f->store_64(offsets[i]);
	}
	// The last patch left the position inside the internal table, so the closing magic needs this
	// seek to land at the end.
	f->seek_end();
	f->store_buffer(reinterpret_cast<const uint8_t *>("RSRC"), 4);

	// Write errors are looked for before the rename, so a failed save does not reach the target.
	if (f->flush_and_check() != OK) {
		f->close_discarding();
		free_object(f);
		return ERR_CANT_CREATE;
	}
	f->close();
	free_object(f);
	return replace_with_temporary(temp_path, p_path);
}

bool ResourceFormatSaverBinary::recognize(const Ref<Resource> &p_resource) const {
	(void)p_resource;
	return true;
}

// The resource's own extension comes first; "res" is added unless it is already that one.
void ResourceFormatSaverBinary::get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const {
	if (p_resource.is_null()) {
		return;
	}
	String base = p_resource->base_extension().to_lower();
	p_extensions->push_back(base);
	if (base != "res") {
		p_extensions->push_back("res");
	}
}

// ---- Dependency renaming ----

namespace {

// Reads one counted string from the input, bounded by the bytes left.
bool copy_read_string(FileAccess *p_in, uint64_t p_length, Vector<uint8_t> &r_buffer, String &r_string) {
	uint64_t pos = p_in->get_position();
	// Tested before subtracting, because a position past the end would wrap the unsigned
	// difference.
	if (pos > p_length || p_length - pos < 4) {
		return false;
	}
	uint32_t length = p_in->get_32();
	return read_text(p_in, p_length - p_in->get_position(), length, r_buffer, r_string) == OK;
}

void remove_file(const String &p_path) {
	DirAccess *fs = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	if (fs) {
		fs->remove(p_path);
		free_object(fs);
	}
}

} // namespace

// Copies a file while replacing dependency paths according to p_map, whose keys are full paths.
// The resources are not loaded, except for format version 0, which goes through the loader and the
// saver. Tables are rewritten entry by entry, then the records are copied as bytes, and the result
// replaces the original at the end.
Error ResourceFormatLoaderBinary::rename_dependencies(const String &p_path, const Map<String, String> &p_map) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	ERR_FAIL_COND_V(!f, ERR_CANT_OPEN);
	String base_dir = p_path.get_base_dir();
	String temp_path = p_path + ".depren";
	uint64_t length = f->get_len();

	uint8_t magic[4] = {};
	f->get_buffer(magic, 4);
	const bool compressed = is_magic(magic, "RSCC");
	if (compressed) {
		FileAccessCompressed *fac = new_object<FileAccessCompressed>();
		Error err = fac->open_after_magic(f);
		if (err != OK) {
			free_object(fac);
			free_object(f);
			ERR_FAIL_V(err);
		}
		// The reader owns the plain file from now on, so freeing f later covers both.
		f = fac;
		length = f->get_len();
	}
	// The decompressed content is the plain form without its magic.
	if ((!compressed && !is_magic(magic, "RSRC")) || length < (compressed ? 20u : 24u)) {
		free_object(f);
		ERR_FAIL_V(ERR_FILE_UNRECOGNIZED);
	}

	uint32_t big_endian = f->get_32();
	// Read ahead of the byte-order switch, which is harmless because the word is just tested for
	// zero.
	uint32_t wide_reals = f->get_32();
	if (big_endian) {
		f->set_endian_swap(true);
	}
	uint32_t major = f->get_32();
	uint32_t minor = f->get_32();
	uint32_t version = f->get_32();
	if (version > FORMAT_VERSION || major > ENGINE_MAJOR) {
		free_object(f);
		ERR_FAIL_V(ERR_FILE_UNRECOGNIZED);
	}

	if (version == 0) {
		// Closed first because the file is opened anew for the loader and then replaced by the
		// saver.
		free_object(f);
		WARN_PRINT(String("This file is old, so it can't refactor dependencies, opening and resaving '" + p_path + "'.")
						.utf8()
						.get_data());
		Error err;
		f = FileAccess::open(p_path, FileAccess::READ, &err);
		ERR_FAIL_COND_V(err != OK, ERR_FILE_CANT_OPEN);
		Ref<ResourceInteractiveLoaderBinary> loader;
		loader.create_new();
		loader->set_localized_path(localize(p_path));
		// Set before the first poll, which consults the table when it loads the external entries.
		loader->remap_table = p_map;
		loader->open(f);
		err = loader->poll();
		// The loop ends at the first value other than OK; ERR_FILE_EOF is the one that means the
		// resource is complete.
		while (err == OK) {
			err = loader->poll();
		}
		ERR_FAIL_COND_V(err != ERR_FILE_EOF, ERR_FILE_CORRUPT);
		Ref<Resource> res = loader->get_resource();
		ERR_FAIL_COND_V(!res.is_valid(), ERR_FILE_CORRUPT);
		Ref<ResourceFormatSaverBinary> saver = ResourceFormatSaverBinary::singleton;
		// Saving works without a registered saver, too; a temporary one is made for this call.
		if (saver.is_null()) {
			saver.create_new();
		}
		return saver->save(p_path, res);
	}

	FileAccess *fw = nullptr;
	if (compressed) {
		FileAccessCompressed *fac = new_object<FileAccessCompressed>();
		fac->configure("RSCC", Compression::MODE_ZSTD);
		Error err = fac->reopen(temp_path, FileAccess::WRITE);
		if (err) {
			free_object(fac);
			free_object(f);
			ERR_FAIL_COND_V(err, ERR_FILE_CORRUPT);
		}
		fw = fac;
	} else {
		fw = FileAccess::open(temp_path, FileAccess::WRITE);
	}
	if (!fw) {
		free_object(f);
		ERR_FAIL_COND_V(!fw, ERR_CANT_CREATE);
	}
	// Every failure from here on removes the temporary file and leaves the original.
	auto fail = [&](Error p_error) {
		// Frees both files, so each use has to be followed by a return. The reference captures
		// mean it acts on the files as they are when it is called.
		free_object(f);
		fw->close_discarding();
		free_object(fw);
		remove_file(temp_path);
		return p_error;
	};

	if (!compressed) {
		fw->store_buffer(reinterpret_cast<const uint8_t *>("RSRC"), 4);
	}
	fw->store_32(big_endian ? 1 : 0);
	if (big_endian) {
		fw->set_endian_swap(true);
	}
	// The flag is written as 1 or 0, which drops whatever byte order the input word was read in.
	fw->store_32(wide_reals ? 1 : 0);
	fw->store_32(major);
	fw->store_32(minor);
	fw->store_32(version);

	Vector<uint8_t> buffer;
	String text;
	if (!copy_read_string(f, length, buffer, text)) {
		ERR_PRINT("The header of the file is corrupt.");
		return fail(ERR_FILE_CORRUPT);
	}
	fw->store_counted_utf8(text);

	// The import offset, the reserved words and the string count need 8 + 56 + 4 = 68 bytes
	// together.
	if (length - f->get_position() < 8 + RESERVED_WORDS * 4 + 4) {
		ERR_PRINT("The header of the file is corrupt.");
		return fail(ERR_FILE_CORRUPT);
	}
	// The final value depends on how much the tables grow, so a zero holds the place until the
	// end.
	uint64_t import_offset_position = fw->get_position();
	uint64_t import_offset = f->get_64();
	fw->store_64(0);
	for (uint32_t i = 0; i < RESERVED_WORDS; i++) {
		fw->store_32(0);
		f->get_32();
	}

	uint32_t string_count = f->get_32();
	if (uint64_t(string_count) * 4 > length - f->get_position()) {
		ERR_PRINT("The string table of the file is corrupt.");
		return fail(ERR_FILE_CORRUPT);
	}
	// Count and order of the names stay the same, so the indices inside the copied records keep
	// their meaning.
	fw->store_32(string_count);
	for (uint32_t i = 0; i < string_count; i++) {
		if (!copy_read_string(f, length, buffer, text)) {
			ERR_PRINT("The string table of the file is corrupt.");
			return fail(ERR_FILE_CORRUPT);
		}
		fw->store_counted_utf8(text);
	}

	if (length - f->get_position() < 4) {
		ERR_PRINT("The external table of the file is corrupt.");
		return fail(ERR_FILE_CORRUPT);
	}
	uint32_t external_count = f->get_32();
	if (uint64_t(external_count) * 8 > length - f->get_position()) {
		ERR_PRINT("The external table of the file is corrupt.");
		return fail(ERR_FILE_CORRUPT);
	}
	fw->store_32(external_count);
	for (uint32_t i = 0; i < external_count; i++) {
		String type;
		String path;
		if (!copy_read_string(f, length, buffer, type) || !copy_read_string(f, length, buffer, path)) {
			ERR_PRINT("The external table of the file is corrupt.");
			return fail(ERR_FILE_CORRUPT);
		}
		// Only a path without a scheme that is relative was stored relative to the file;
		// "res://", "user://" and absolute paths stand as they are.
		bool relative = path.find("://") == -1 && path.is_rel_path();
		if (relative) {
			path = base_dir.plus_file(path).simplify_path();
		}
		const Map<String, String>::Element *mapped = p_map.find(path);
		if (mapped) {
			path = mapped->value();
		}
		if (relative) {
			// An entry that was relative is stored relative again after the replacement, so the
			// files can still be moved together.
			path = relative_to(base_dir, path);
		}
		fw->store_counted_utf8(type);
		fw->store_counted_utf8(path);
	}

	// Measured just past the external table in both files, which covers the changes made so far.
	// It is signed because shorter paths move the records towards the start: paths that are 7
	// bytes longer in total give 7, shorter ones a negative number.
	int64_t size_diff = int64_t(fw->get_position()) - int64_t(f->get_position());

	if (length - f->get_position() < 4) {
		ERR_PRINT("The internal table of the file is corrupt.");
		return fail(ERR_FILE_CORRUPT);
	}
	uint32_t internal_count = f->get_32();
	if (uint64_t(internal_count) * 12 > length - f->get_position()) {
		ERR_PRINT("The internal table of the file is corrupt.");
		return fail(ERR_FILE_CORRUPT);
	}
	fw->store_32(internal_count);
	for (uint32_t i = 0; i < internal_count; i++) {
		// The string and then the 8-byte offset must be there; the second test runs after the
		// string has been consumed.
		if (!copy_read_string(f, length, buffer, text) || length - f->get_position() < 8) {
			ERR_PRINT("The internal table of the file is corrupt.");
			return fail(ERR_FILE_CORRUPT);
		}
		fw->store_counted_utf8(text);
		uint64_t offset = f->get_64();
		// With a difference of 7, a record that stood at 900 is now listed at 907.
		fw->store_64(uint64_t(int64_t(offset) + size_diff));
	}

	// The resource records move as they are.
	uint8_t block[4096];
	while (true) {
		uint64_t read = f->get_buffer(block, sizeof(block));
		if (read > 0) {
			fw->store_buffer(block, read);
		}
		// A block that is not filled marks the end of the input.
		if (read < sizeof(block)) {
			break;
		}
	}

	// No import metadata stays no import metadata.
	fw->seek(import_offset_position);
	// Zero stands for no metadata and would turn into a false position if the difference were
	// added to it.
	fw->store_64(import_offset == 0 ? 0 : uint64_t(int64_t(import_offset) + size_diff));
	if (fw->flush_and_check() != OK) {
		return fail(ERR_CANT_CREATE);
	}
	// The source is closed before the replacement, since some platforms refuse to replace a file
	// that is still open.
	free_object(f);
	fw->close();
	free_object(fw);
	return replace_with_temporary(temp_path, p_path);
}
