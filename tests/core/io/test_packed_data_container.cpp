/*
 * Packs Variants into PackedDataContainer buffers and checks the byte layout, keyed reads,
 * iteration, damaged input and a round trip through a binary resource file. The helpers work as a
 * chain: packed() builds a container, bytes_of() copies its buffer out through the "__data__"
 * property, and with_bytes() installs an edited buffer in a fresh container without packing.
 * keyed() and iterate() then read the result, for the container itself as well as for the views
 * that nested containers come back as. A global test environment registers the classes before the
 * first test runs, and the tests depend on that.
 */
#include "core/packed_data_container.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/array.h"
#include "core/class_db.h"
#include "core/color.h"
#include "core/dictionary.h"
#include "core/io/marshalls.h"
#include "core/io/resource_format_binary.h"
#include "core/pool_vector.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

class PackedDataContainerEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<Resource>();
		ClassDB::register_class<PackedDataContainer>();
		// Registered as virtual, so ClassDB knows the view class but refuses to create instances
		// of it by name; ClassAndStoredProperty checks this.
		ClassDB::register_virtual_class<PackedDataContainerRef>();
		ResourceFormatLoader::register_class_entry();
		ResourceFormatSaver::register_class_entry();
		ResourceInteractiveLoader::register_class_entry();
	}
};

::testing::Environment *const packed_env = ::testing::AddGlobalTestEnvironment(new PackedDataContainerEnvironment);

typedef std::vector<uint8_t> Bytes;

// Uses EXPECT because ASSERT needs a function that returns void. A failed pack marks the test as
// failed, yet the container is still returned and the caller goes on.
Ref<PackedDataContainer> packed(const Variant &p_value) {
	Ref<PackedDataContainer> c;
	c.create_new();
	EXPECT_EQ(c->pack(p_value), OK);
	return c;
}

Bytes bytes_of(const Ref<PackedDataContainer> &p_container) {
	PoolVector<uint8_t> data = p_container->get("__data__");
	PoolVector<uint8_t>::Read r = data.read();
	// Copies the bytes, so the result stays usable after the read access and the pool array have
	// gone out of scope.
	return Bytes(r.ptr(), r.ptr() + data.size());
}

// Does no bounds check: p_at + 4 must not exceed the buffer size. The word is little-endian, so FE
// FF FF FF reads as 0xFFFFFFFE.
uint32_t word_at(const Bytes &p_bytes, size_t p_at) {
	return decode_uint32(p_bytes.data() + p_at);
}

Ref<PackedDataContainer> with_bytes(const Bytes &p_bytes) {
	Ref<PackedDataContainer> c;
	c.create_new();
	PoolVector<uint8_t> data;
	data.resize(int(p_bytes.size()));
	if (!p_bytes.empty()) {
		// The write access ends with this block, before the array is handed to set(). An empty
		// input skips the block, so memcpy gets no null pointers.
		PoolVector<uint8_t>::Write w = data.write();
		memcpy(w.ptr(), p_bytes.data(), p_bytes.size());
	}
	c->set("__data__", data);
	return c;
}

// Keyed read the way a script index reaches it.
Variant keyed(const Ref<Reference> &p_object, const Variant &p_key, bool &r_valid) {
	return p_object->get_keyed(p_key, &r_valid);
}

// iter_init already stands on the first element, hence the read before the first iter_next. The
// limit of 100 elements ends the loop when a damaged table claims a huge count.
std::vector<Variant> iterate(const Variant &p_value) {
	std::vector<Variant> out;
	Variant iter;
	bool valid = true;
	if (!p_value.iter_init(iter, valid)) {
		return out;
	}
	do {
		out.push_back(p_value.iter_get(iter, valid));
	} while (p_value.iter_next(iter, valid) && out.size() < 100);
	return out;
}

TEST(PackedDataContainer, EmptyContainersAndLayout) {
	Ref<PackedDataContainer> empty_array = packed(Array());
	// A table starts with a marker word, 0xFFFFFFFE for an array and 0xFFFFFFFF for a dictionary,
	// followed by the element count, here 0.
	EXPECT_EQ(bytes_of(empty_array), (Bytes{ 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0 }));
	EXPECT_EQ(empty_array->size(), 0);
	EXPECT_TRUE(iterate(Variant(empty_array)).empty());
	EXPECT_EQ(bytes_of(packed(Dictionary())), (Bytes{ 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0 }));

	// [1, [2]]: the outer table, then the 1, then the inner table, then the 2.
	Array inner;
	inner.push_back(int64_t(2));
	Array outer;
	outer.push_back(int64_t(1));
	outer.push_back(inner);
	Ref<PackedDataContainer> c = packed(outer);
	Bytes b = bytes_of(c);
	// The outer table takes 16 bytes (marker, count, two offsets), each packed integer 8, and the
	// inner table 12 (marker, count, one offset): 44 in all. Offsets count from the start of the
	// buffer, also inside the inner table, so the 2 lies at 24 + 12 = 36.
	ASSERT_EQ(b.size(), 16u + 8u + 12u + 8u);
	EXPECT_EQ(word_at(b, 4), 2u);
	EXPECT_EQ(word_at(b, 8), 16u);
	EXPECT_EQ(word_at(b, 12), 24u);
	EXPECT_EQ(word_at(b, 24), 0xFFFFFFFEu);
	EXPECT_EQ(word_at(b, 32), 36u);
	EXPECT_EQ(c->size(), 2);

	bool valid = false;
	// A nested array reads back as a PackedDataContainerRef, which answers size and keyed reads
	// itself, not as an Array.
	Ref<PackedDataContainerRef> view = Ref<PackedDataContainerRef>::from_variant(keyed(c, int64_t(1), valid));
	ASSERT_TRUE(valid);
	ASSERT_TRUE(view.is_valid());
	EXPECT_EQ(view->size(), 1);
	EXPECT_FALSE(bool(view->call("_is_dictionary")));
	EXPECT_EQ(int64_t(keyed(view, int64_t(0), valid)), 2);
	EXPECT_TRUE(valid);
}

TEST(PackedDataContainer, StringsAreSharedAndArraysIndexed) {
	Dictionary d;
	d["a"] = "a";
	Bytes b = bytes_of(packed(d));
	// A dictionary entry is three words after the 8-byte header: the key's hash at 8, the key's
	// offset at 12 and the value's offset at 16. Equal strings are stored once, so both offsets
	// match.
	EXPECT_EQ(word_at(b, 12), word_at(b, 16)); // key and value at one offset

	Array a;
	a.push_back(String("s"));
	a.push_back(String("s"));
	a.push_back(int64_t(30));
	Ref<PackedDataContainer> c = packed(a);
	b = bytes_of(c);
	EXPECT_EQ(word_at(b, 8), word_at(b, 12));

	// A real key is truncated to an index, so 1.9 reads element 1. Indices below 0 or at the size
	// 3 are invalid, and a string is not converted to a number.
	struct Case {
		Variant key;
		bool valid;
		Variant expected;
	} cases[] = {
		{ int64_t(0), true, String("s") },
		{ 1.9, true, String("s") },
		{ int64_t(2), true, int64_t(30) },
		{ int64_t(-1), false, Variant() },
		{ int64_t(3), false, Variant() },
		{ String("0"), false, Variant() },
	};
	for (const Case &k : cases) {
		// Starts as the opposite of the expected answer, so the case passes only if the call
		// really writes the flag.
		bool valid = !k.valid;
		Variant v = keyed(c, k.key, valid);
		EXPECT_EQ(valid, k.valid) << String(k.key).utf8().get_data();
		EXPECT_TRUE(v == k.expected);
	}
}

TEST(PackedDataContainer, DictionariesByHash) {
	Dictionary d;
	d[String("zeta")] = int64_t(1);
	d[String("alpha")] = int64_t(2);
	d[int64_t(7)] = Color(0.25f, 0.5f, 0.75f, 1.0f);
	Array key_array;
	d[key_array] = int64_t(4);
	Ref<PackedDataContainer> c = packed(d);
	EXPECT_EQ(c->size(), 4);

	// Iteration visits keys in ascending order of the stored hashes (the array key comes
	// back as a view, whose own hash is another; its stored one is the array's).
	std::vector<Variant> keys = iterate(Variant(c));
	ASSERT_EQ(keys.size(), 4u);
	std::vector<uint32_t> hashes;
	for (const Variant &k : keys) {
		hashes.push_back(k.get_type() == Variant::OBJECT ? Variant(key_array).hash() : k.hash());
	}
	for (size_t i = 1; i < hashes.size(); i++) {
		// Equal neighbours are allowed, since two different keys may share a hash.
		EXPECT_LE(hashes[i - 1], hashes[i]);
	}

	bool valid = false;
	EXPECT_EQ(int64_t(keyed(c, String("alpha"), valid)), 2);
	EXPECT_TRUE(valid);
	// A colour is stored like every other plain value.
	Variant colour = keyed(c, int64_t(7), valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(colour == Variant(Color(0.25f, 0.5f, 0.75f, 1.0f)));
	// An array key is stored but reads back as a view, which equals no probe.
	keyed(c, key_array, valid);
	EXPECT_FALSE(valid);
	keyed(c, String("absent"), valid);
	EXPECT_FALSE(valid);
}

TEST(PackedDataContainer, ObjectsAndPlainRoots) {
	Ref<PackedDataContainer> other;
	other.create_new();
	Array a;
	a.push_back(other);
	Ref<PackedDataContainer> c = packed(a);
	bool valid = false;
	// An object inside a container is packed as nil. The element still exists, so the read is
	// valid though its value is empty.
	EXPECT_EQ(keyed(c, int64_t(0), valid).get_type(), Variant::NIL);
	EXPECT_TRUE(valid);

	Ref<PackedDataContainer> plain = packed(int64_t(5));
	// A root that is neither array nor dictionary has no elements to count: size() gives -1, which
	// sets it apart from an empty container's 0.
	EXPECT_EQ(plain->size(), -1);
	keyed(plain, int64_t(0), valid);
	EXPECT_FALSE(valid);
	EXPECT_TRUE(iterate(Variant(plain)).empty());

	// A container without a buffer reports and gives invalid keys.
	Ref<PackedDataContainer> none;
	none.create_new();
	ReportCapture capture;
	keyed(none, int64_t(0), valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(capture.last().condition, "Condition \"!rd.ptr()\" is true. Returned: Variant()");
	EXPECT_EQ(none->size(), 0);
	EXPECT_EQ(capture.last().condition, "Condition \"!rd.ptr()\" is true. Returned: 0");
}

TEST(PackedDataContainer, IterationProtocol) {
	Array a;
	a.push_back(int64_t(10));
	a.push_back(int64_t(11));
	a.push_back(int64_t(12));
	Ref<PackedDataContainer> c = packed(a);

	std::vector<Variant> seen = iterate(Variant(c));
	ASSERT_EQ(seen.size(), 3u);
	EXPECT_EQ(int64_t(seen[2]), 12);

	Array holder;
	// The iterator state travels in a one-element array that the calls update in place; _iter_init
	// overwrites the 99 with index 0.
	holder.push_back(int64_t(99));
	EXPECT_TRUE(bool(c->call("_iter_init", holder)));
	EXPECT_EQ(int64_t(holder[0]), 0);
	EXPECT_TRUE(bool(c->call("_iter_next", holder)));
	EXPECT_EQ(int64_t(holder[0]), 1);
	EXPECT_TRUE(bool(c->call("_iter_next", holder)));
	EXPECT_FALSE(bool(c->call("_iter_next", holder)));
	// The step past the last element still stores the new index, 3, before it returns false.
	EXPECT_EQ(int64_t(holder[0]), 3);
	EXPECT_EQ(c->call("_iter_get", int64_t(3)).get_type(), Variant::NIL);
	// A holder that does not have exactly one element is refused by both calls.
	holder.push_back(int64_t(0));
	EXPECT_FALSE(bool(c->call("_iter_init", holder)));
	EXPECT_FALSE(bool(c->call("_iter_next", holder)));
}

TEST(PackedDataContainer, DamagedBuffersGiveInvalidKeys) {
	Array inner;
	inner.push_back(String("x"));
	Dictionary d;
	d[int64_t(1)] = inner;
	d[String("k")] = 2.5;
	Array root;
	root.push_back(d);
	root.push_back(inner);
	Bytes good = bytes_of(packed(root));

	// Checks no results, because a damaged buffer may still hold readable parts; the reads only
	// have to return. Keys -1 to 2 cover one index below the root's two elements, both elements
	// and one index past them.
	auto probe = [](const Ref<PackedDataContainer> &p_c) {
		ReportCapture capture;
		bool valid = false;
		for (int64_t i = -1; i < 3; i++) {
			Variant v = keyed(p_c, i, valid);
			Ref<PackedDataContainerRef> view = Ref<PackedDataContainerRef>::from_variant(v);
			if (view.is_valid()) {
				view->size();
				keyed(view, int64_t(1), valid);
				keyed(view, String("k"), valid);
				keyed(view, int64_t(0), valid);
				iterate(Variant(view));
			}
		}
		p_c->size();
		iterate(Variant(p_c));
	};

	// Every cut, and offsets and counts pointing anywhere, read nothing past the buffer.
	for (size_t cut = 0; cut < good.size(); cut++) {
		probe(with_bytes(Bytes(good.begin(), good.begin() + cut)));
	}
	for (size_t at = 0; at + 4 <= good.size(); at += 4) {
		// Each aligned word is replaced in turn by the dictionary marker, the largest signed
		// 32-bit value, the offset just past the buffer, and an offset two bytes before the end,
		// where a four-byte read would cross it.
		for (uint32_t word : { 0xFFFFFFFFu, 0x7FFFFFFFu, uint32_t(good.size()), uint32_t(good.size() - 2) }) {
			Bytes b = good;
			encode_uint32(word, b.data() + at);
			probe(with_bytes(b));
		}
	}
	// The count word is 0x0FFFFFFF, whose offsets would need about 1 GiB, while the buffer ends
	// right after the header. The table is rejected as a whole, so size() is 0 and not the stored
	// count.
	Ref<PackedDataContainer> huge = with_bytes(Bytes{ 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F });
	EXPECT_EQ(huge->size(), 0);
	bool valid = true;
	keyed(huge, int64_t(5), valid);
	EXPECT_FALSE(valid);
}

TEST(PackedDataContainer, ClassAndStoredProperty) {
	Ref<PackedDataContainer> c = packed(Array());
	EXPECT_EQ(c->get_class(), String("PackedDataContainer"));
	EXPECT_TRUE(c->is_class("Resource"));
	EXPECT_FALSE(ClassDB::can_instance("PackedDataContainerRef"));
	EXPECT_TRUE(ClassDB::can_instance("PackedDataContainer"));
	List<PropertyInfo> props;
	c->get_property_list(&props);
	bool found = false;
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		if (e->get().name == "__data__") {
			found = true;
			EXPECT_EQ(e->get().type, Variant::POOL_BYTE_ARRAY);
			EXPECT_EQ(e->get().usage, uint32_t(PROPERTY_USAGE_DEFAULT));
		}
	}
	EXPECT_TRUE(found);

	// The buffer is all a resource file keeps, and all it needs.
	Dictionary d;
	d[String("n")] = int64_t(3);
	c = packed(d);
	TempDir tmp;
	String path = String::utf8((tmp / "p.res").c_str());
	Ref<ResourceFormatSaverBinary> saver;
	saver.create_new();
	ASSERT_EQ(saver->save(path, c), OK);
	Ref<ResourceFormatLoaderBinary> loader;
	loader.create_new();
	Ref<Resource> loaded = loader->load(path);
	// Saving looks up class defaults, which the registry keeps until they are released here. This
	// comes before the next ASSERT, which would leave the test early on failure.
	ClassDB::cleanup_defaults();
	ASSERT_TRUE(loaded.is_valid());
	Ref<PackedDataContainer> back = loaded;
	ASSERT_TRUE(back.is_valid());
	bool valid = false;
	EXPECT_EQ(int64_t(keyed(back, String("n"), valid)), 3);
	EXPECT_TRUE(valid);
}

} // namespace
