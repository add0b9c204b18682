// MultiMesh: what it sends to the server, its checks, the copy of the instances that the
// getters and the stored arrays read, and its stored form in both file formats.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "scene/resources/multimesh.h"
#include "tests/scene/resources/mesh_resources_test_support.h"
#include "tests/test_utils.h"

namespace {

using mesh_resources_test::MeshResourceFixture;

// The fixture shares one record of server calls, kept as text. A test builds a multimesh with
// make, acts on it and compares the record with the expected lines. An empty record therefore
// means that a refused call stopped before reaching the server.
class MultiMeshTest : public MeshResourceFixture {
protected:
	// Returns a multimesh in the given formats and leaves the call record empty, so a test sees
	// just its own calls. Making a second multimesh in the middle of a test also clears whatever
	// was recorded before it, so take_calls has to come first.
	static Ref<MultiMesh> make(MultiMesh::TransformFormat p_transform = MultiMesh::TRANSFORM_2D, int p_count = 0,
			MultiMesh::ColorFormat p_color = MultiMesh::COLOR_NONE,
			MultiMesh::CustomDataFormat p_custom = MultiMesh::CUSTOM_DATA_NONE) {
		Ref<MultiMesh> mm;
		mm.create_new();
		// The formats go before the count because their setters refuse a change once the count is
		// above zero.
		mm->set_transform_format(p_transform);
		mm->set_color_format(p_color);
		mm->set_custom_data_format(p_custom);
		mm->set_instance_count(p_count);
		calls().clear();
		return mm;
	}

	// The count is in vectors, not instances: a 3D instance takes four, so two instances need
	// vectors3(8). The three components follow different rules, which makes vector 1 read (1, 1.5,
	// -1).
	static PoolVector3Array vectors3(int p_count) {
		PoolVector3Array a;
		for (int i = 0; i < p_count; i++) {
			a.push_back(Vector3(i, i + 0.5f, -i));
		}
		return a;
	}

	// Red alone changes with the index, so entry 1 is (0.1, 0.2, 0.3, 0.4) and neighbouring
	// entries can be told apart.
	static PoolColorArray colors(int p_count) {
		PoolColorArray a;
		for (int i = 0; i < p_count; i++) {
			a.push_back(Color(0.1f * i, 0.2f, 0.3f, 0.4f));
		}
		return a;
	}

	// Returns the shared record by reference, so clear() on the result empties the record itself
	// and not a copy.
	static std::vector<std::string> &calls() { return mesh_resources_test::calls(); }
};

TEST_F(MultiMeshTest, NewMultiMeshHasDefaultsAndListsItsPropertiesInStoredOrder) {
	Ref<MultiMesh> mm;
	mm.create_new();
	EXPECT_EQ(mm->get_transform_format(), MultiMesh::TRANSFORM_2D);
	EXPECT_EQ(mm->get_color_format(), MultiMesh::COLOR_NONE);
	EXPECT_EQ(mm->get_custom_data_format(), MultiMesh::CUSTOM_DATA_NONE);
	EXPECT_EQ(mm->get_instance_count(), 0);
	EXPECT_EQ(mm->get_visible_instance_count(), -1);
	EXPECT_EQ(mm->_get_transform_array().size(), 0);
	EXPECT_EQ(mm->_get_transform_2d_array().size(), 0);
	EXPECT_EQ(mm->_get_color_array().size(), 0);
	EXPECT_EQ(mm->_get_custom_data_array().size(), 0);
	EXPECT_EQ(mm->get_aabb(), AABB());
	EXPECT_EQ(std_text(mm->get_class()), "MultiMesh");
	EXPECT_EQ(std_text(mm->base_extension()), "multimesh");

	// The arrays are stored but hidden from editors: usage 1048581.
	const std::string list = listed(mm.ptr());
	// The list also holds entries of other classes. The comparison cuts out the stretch from the
	// MultiMesh heading up to the script entry.
	const size_t from = list.find("MultiMesh:");
	ASSERT_NE(from, std::string::npos);
	// The order matters as much as the names, since a loader sets the properties in it. The
	// formats precede instance_count because they are refused above zero, and the arrays follow it
	// because their lengths are checked against it.
	EXPECT_EQ(list.substr(from, list.find(" script:") - from),
			"MultiMesh:0:0::256 color_format:2:3:None,Byte,Float:7 transform_format:2:3:2D,3D:7 "
			"custom_data_format:2:3:None,Byte,Float:7 instance_count:2:1:0,16384,1,or_greater:7 "
			"visible_instance_count:2:1:-1,16384,1,or_greater:7 mesh:17:17:Mesh:7 transform_array:25:0::1048581 "
			"transform_2d_array:24:0::1048581 color_array:26:0::1048581 custom_data_array:26:0::1048581");
	EXPECT_EQ(ClassDB::get_integer_constant("MultiMesh", "CUSTOM_DATA_FLOAT"), 2);
	List<StringName> color_formats;
	ClassDB::get_enum_constants("MultiMesh", "ColorFormat", &color_formats);
	// Stops the test on a wrong size, so that back() is not dereferenced on an empty list.
	ASSERT_EQ(color_formats.size(), 3);
	EXPECT_EQ(std_text(color_formats.back()->get()), "COLOR_FLOAT");
}

TEST_F(MultiMeshTest, FormatsChangeOnlyWhileTheCountIsZero) {
	// Three instances are enough to lock the formats. The values tried below all differ from the
	// current ones, so a setter that let one through would show in the getters.
	const Ref<MultiMesh> mm = make(MultiMesh::TRANSFORM_2D, 3);
	{
		// The inner block ends this capture before the accepted changes further down, which are
		// judged by the call record instead.
		ReportCapture capture;
		mm->set_transform_format(MultiMesh::TRANSFORM_3D);
		mm->set_color_format(MultiMesh::COLOR_FLOAT);
		mm->set_custom_data_format(MultiMesh::CUSTOM_DATA_8BIT);
		ASSERT_EQ(capture.count(), 3u);
		for (const ReportCapture::Report &r : capture.reports) {
			EXPECT_EQ(r.condition, "Condition \"instance_count > 0\" is true.");
		}
	}
	EXPECT_EQ(mm->get_transform_format(), MultiMesh::TRANSFORM_2D);
	EXPECT_EQ(mm->get_color_format(), MultiMesh::COLOR_NONE);
	EXPECT_EQ(mm->get_custom_data_format(), MultiMesh::CUSTOM_DATA_NONE);

	// Returning to zero unlocks the formats. This call allocates too, still with the old formats,
	// and that is the single line the record holds after the three setters.
	mm->set_instance_count(0);
	mm->set_transform_format(MultiMesh::TRANSFORM_3D);
	mm->set_color_format(MultiMesh::COLOR_FLOAT);
	mm->set_custom_data_format(MultiMesh::CUSTOM_DATA_8BIT);
	// Nothing is sent until the next allocation, which carries them.
	EXPECT_EQ(take_calls(), "allocate 0 0 0 0");
	mm->set_instance_count(2);
	// The line reads count, transform format, colour format, custom data format: two instances, 3D
	// as 1, float colours as 2 and 8-bit custom data as 1.
	EXPECT_EQ(take_calls(), "allocate 2 1 2 1");

	// A value outside an enumeration has no layout: refused, also through the property.
	mm->set_instance_count(0);
	ReportCapture capture;
	// With the count back at zero, the three reports can come from the range checks alone. The
	// values cover both sides: 5 is far above the two transform formats, -1 is below the first
	// colour format and 3 is one past the last custom data format.
	mm->set("transform_format", 5);
	mm->set("color_format", -1);
	mm->set("custom_data_format", 3);
	EXPECT_EQ(capture.count(), 3u);
	EXPECT_EQ(mm->get_transform_format(), MultiMesh::TRANSFORM_3D);
	EXPECT_EQ(mm->get_color_format(), MultiMesh::COLOR_FLOAT);
	EXPECT_EQ(mm->get_custom_data_format(), MultiMesh::CUSTOM_DATA_8BIT);
}

TEST_F(MultiMeshTest, CountsAreCheckedAndEveryCountAllocates) {
	const Ref<MultiMesh> mm = make(MultiMesh::TRANSFORM_3D);
	mm->set_instance_count(4);
	// Repeating the same count is not skipped: it allocates again, and the record shows two equal
	// lines.
	mm->set_instance_count(4);
	EXPECT_EQ(take_calls(), "allocate 4 1 0 0, allocate 4 1 0 0");
	{
		ReportCapture capture;
		mm->set_instance_count(-1);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"p_count < 0\" is true.");
	}
	EXPECT_EQ(mm->get_instance_count(), 4);

	// The visible count is not compared with the instance count.
	mm->set_visible_instance_count(-1);
	// A visible count of 100 is accepted with four instances, and -1 is the lowest value allowed.
	mm->set_visible_instance_count(100);
	EXPECT_EQ(take_calls(), "visible -1, visible 100");
	{
		ReportCapture capture;
		mm->set_visible_instance_count(-2);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"p_count < -1\" is true.");
	}
	EXPECT_EQ(mm->get_visible_instance_count(), 100);
	// The record was emptied by the previous take_calls, so an empty text here shows that the
	// refused -2 sent nothing.
	EXPECT_EQ(take_calls(), "");

	// A count whose instance data would pass 1 GiB is refused before anything is allocated.
	struct Case {
		MultiMesh::TransformFormat format;
		int count;
		bool refused;
	};
	// The limit is 1073741824 bytes. In 3D, 13421773 * 80 is 1073741840 and fails, while one
	// instance fewer gives 1073741760. In 2D, 19173962 * 56 is 1073741872 and fails, while one
	// fewer gives 1073741816. The first row guards the arithmetic: 0x7fffffff * 80 wraps to -80 in
	// 32 bits and would look small, so the product needs a wider type.
	const Case cases[] = {
		{ MultiMesh::TRANSFORM_3D, 0x7fffffff, true },
		{ MultiMesh::TRANSFORM_3D, 13421773, true }, // 80 bytes each: just past 1 GiB
		{ MultiMesh::TRANSFORM_3D, 13421772, false },
		{ MultiMesh::TRANSFORM_2D, 19173962, true }, // 56 bytes each
		{ MultiMesh::TRANSFORM_2D, 19173961, false },
	};
	for (const Case &c : cases) {
		const Ref<MultiMesh> big = make(c.format, 0);
		ReportCapture capture;
		if (!c.refused) {
			// Only the boundary is of interest: the refusal test must not take the memory.
			EXPECT_LE(int64_t(c.count) * (c.format == MultiMesh::TRANSFORM_3D ? 80 : 56), MultiMesh::MAX_INSTANCE_DATA);
			continue;
		}
		big->set_instance_count(c.count);
		EXPECT_EQ(capture.count(), 1u) << c.count;
		// A refused count leaves the old one in place, here the zero from make.
		EXPECT_EQ(big->get_instance_count(), 0);
		EXPECT_EQ(take_calls(), "");
	}
}

TEST_F(MultiMeshTest, SetMeshAlwaysSendsAndNoSetterEmitsChanged) {
	const Ref<MultiMesh> mm = make(MultiMesh::TRANSFORM_3D);
	// Watching starts before the first setter, and joined() is read once at the end, so a signal
	// from any call in between would show up there.
	watcher->watch(mm, false);
	Ref<ArrayMesh> mesh;
	mesh.create_new();
	mm->set_mesh(mesh);
	// The same mesh a second time is sent again, and a null mesh is sent as none, which detaches
	// the previous one.
	mm->set_mesh(mesh);
	mm->set_mesh(Ref<Mesh>());
	EXPECT_EQ(take_calls(), "set_mesh rid, set_mesh rid, set_mesh none");
	EXPECT_TRUE(mm->get_mesh().is_null());

	mm->set_instance_count(2);
	mm->set_visible_instance_count(1);
	mm->set_instance_transform(0, Transform());
	mm->set_instance_color(0, Color());
	mm->set_instance_custom_data(0, Color());
	// Eight vectors are two instances of four, the length that passes the check, so this runs the
	// accepting path.
	mm->_set_transform_array(vectors3(8));
	mm->_set_color_array(colors(2));
	PoolRealArray bulk;
	// Two 3D instances without colours or custom data need 2 * 12 floats. The length is what gets
	// it accepted; the values play no part here.
	bulk.resize(24);
	mm->set_as_bulk_array(bulk);
	// The count drops to zero first so that the colour format change below is accepted and not
	// refused.
	mm->set_instance_count(0);
	mm->set_color_format(MultiMesh::COLOR_8BIT);
	EXPECT_EQ(watcher->joined(), "");
}

// The length check divides as integers, so a remainder is dropped: 5 / 4 is 1 and passes for one
// instance, while 7 / 4 is also 1 and fails for two. An empty array gives 0 and passes only
// without instances.
TEST_F(MultiMeshTest, TransformArraysAreCheckedByWholeInstances) {
	struct Case {
		const char *what;
		MultiMesh::TransformFormat format;
		int count;
		int len;
		bool reported;
		int written; // instances sent to the server
	};
	const Case cases[] = {
		{ "3D, exact", MultiMesh::TRANSFORM_3D, 2, 8, false, 2 },
		{ "3D, one short", MultiMesh::TRANSFORM_3D, 2, 7, true, 0 },
		{ "3D, a surplus vector ignored", MultiMesh::TRANSFORM_3D, 1, 5, false, 1 },
		{ "3D, three vectors", MultiMesh::TRANSFORM_3D, 1, 3, true, 0 },
		{ "3D, empty with instances", MultiMesh::TRANSFORM_3D, 1, 0, true, 0 },
		{ "3D, empty without instances", MultiMesh::TRANSFORM_3D, 0, 0, false, 0 },
		{ "2D format ignores the 3D array", MultiMesh::TRANSFORM_2D, 2, 7, false, 0 },
	};
	for (const Case &c : cases) {
		// make clears the record for each row, so the size read below counts this row's calls, one
		// for each instance written. In the last row, seven vectors would fail the length check
		// for two instances; the silence shows that the format is tested first.
		const Ref<MultiMesh> mm = make(c.format, c.count);
		ReportCapture capture;
		mm->_set_transform_array(vectors3(c.len));
		EXPECT_EQ(capture.count(), c.reported ? 1u : 0u) << c.what;
		if (c.reported) {
			EXPECT_EQ(capture.last().condition, "Condition \"(len / 4) != instance_count\" is true.") << c.what;
		}
		EXPECT_EQ(int(calls().size()), c.written) << c.what;
	}

	// The 2D array in groups of three, refused in the 3D format without a word.
	const Ref<MultiMesh> mm = make(MultiMesh::TRANSFORM_2D, 2);
	PoolVector2Array six;
	for (int i = 0; i < 6; i++) {
		six.push_back(Vector2(i, -i));
	}
	mm->_set_transform_2d_array(six);
	EXPECT_EQ(take_calls(), "transform_2d 0, transform_2d 1");
	// Instance 1 starts at vector 1 * 3, so it takes (3, -3), (4, -4) and (5, -5) as its two axes
	// and its origin.
	EXPECT_EQ(mm->get_instance_transform_2d(1), Transform2D(3, -3, 4, -4, 5, -5));
	// Five vectors remain, and 5 / 3 is 1, which does not match two instances.
	six.remove(5);
	{
		ReportCapture capture;
		mm->_set_transform_2d_array(six);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"(len / 3) != instance_count\" is true.");
	}
	const Ref<MultiMesh> mm3 = make(MultiMesh::TRANSFORM_3D, 2);
	ReportCapture capture;
	// The array still has the five vectors that were just reported in the 2D format. Here the 3D
	// format returns before the length is looked at, so nothing is reported or sent.
	mm3->_set_transform_2d_array(six);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(take_calls(), "");
}

TEST_F(MultiMeshTest, ColourArraysAreSentWhateverTheFormat) {
	const Ref<MultiMesh> mm = make(MultiMesh::TRANSFORM_3D, 2);
	{
		ReportCapture capture;
		// Empty arrays are let through without a report even though there are two instances,
		// unlike an empty transform array.
		mm->_set_color_array(PoolColorArray());
		mm->_set_custom_data_array(PoolColorArray());
		EXPECT_EQ(capture.count(), 0u);
		// The colour checks want the exact length. A surplus entry is refused here, where a
		// surplus vector in a transform array is ignored.
		mm->_set_color_array(colors(3));
		mm->_set_custom_data_array(colors(1));
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"len != instance_count\" is true.");
		EXPECT_EQ(capture.reports[1].condition, "Condition \"len != instance_count\" is true.");
	}
	EXPECT_EQ(take_calls(), "");
	// COLOR_NONE and CUSTOM_DATA_NONE: still sent and kept, but not stored.
	mm->_set_color_array(colors(2));
	mm->_set_custom_data_array(colors(2));
	EXPECT_EQ(take_calls(), "color 0, color 1, custom 0, custom 1");
	EXPECT_EQ(mm->get_instance_color(1), Color(0.1f, 0.2f, 0.3f, 0.4f));
	EXPECT_EQ(mm->get_instance_custom_data(1), Color(0.1f, 0.2f, 0.3f, 0.4f));
	// The instance getters above still answer the values. The array getters return nothing while
	// the format is NONE, which keeps unused values out of the stored form.
	EXPECT_EQ(mm->_get_color_array().size(), 0);
	EXPECT_EQ(mm->_get_custom_data_array().size(), 0);

	// An empty colour array is silent also without instances; a count resets the copy.
	const Ref<MultiMesh> stored = make(MultiMesh::TRANSFORM_3D, 0, MultiMesh::COLOR_8BIT, MultiMesh::CUSTOM_DATA_FLOAT);
	ReportCapture capture;
	stored->_set_color_array(PoolColorArray());
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(stored->_get_color_array().size(), 0);
	stored->set_instance_count(2);
	stored->_set_color_array(colors(2));
	// Setting the same count again resets the copy, so entry 1 falls back to the default colour
	// although (0.1, 0.2, 0.3, 0.4) was written just before.
	stored->set_instance_count(2);
	EXPECT_EQ(stored->_get_color_array().size(), 2);
	EXPECT_EQ(stored->_get_color_array()[1], Color());
	EXPECT_EQ(stored->_get_custom_data_array().size(), 2);
}

TEST_F(MultiMeshTest, InstanceIndicesAreCheckedAndTheCopyAnswers) {
	const Ref<MultiMesh> mm = make(MultiMesh::TRANSFORM_3D, 3, MultiMesh::COLOR_FLOAT);
	// Twelve different numbers make a swapped row or column visible in the comparisons below.
	const Transform t(Basis(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(10, 11, 12));
	mm->set_instance_transform(2, t);
	mm->set_instance_color(2, Color(0.5f, 0.25f, 1, 0));
	// Values above 1 come back unchanged, so the copy does not clamp. Custom data is kept and sent
	// although this multimesh has no custom data format.
	mm->set_instance_custom_data(0, Color(7, 8, 9, 10));
	EXPECT_EQ(take_calls(), "transform 2, color 2, custom 0");
	// The headless server answers identity and black; the resource answers what it was given.
	EXPECT_EQ(vs->multimesh_instance_get_transform(mm->get_rid(), 2), Transform());
	EXPECT_EQ(mm->get_instance_transform(2), t);
	// An instance that was not written answers the identity.
	EXPECT_EQ(mm->get_instance_transform(1), Transform());
	EXPECT_EQ(mm->get_instance_color(2), Color(0.5f, 0.25f, 1, 0));
	EXPECT_EQ(mm->get_instance_custom_data(0), Color(7, 8, 9, 10));
	const PoolVector3Array stored = mm->_get_transform_array();
	ASSERT_EQ(stored.size(), 12);
	// Instance 2 begins at 2 * 4 = 8. Its four vectors are the three rows of the basis followed by
	// the origin.
	EXPECT_EQ(stored[8], Vector3(1, 2, 3));
	EXPECT_EQ(stored[9], Vector3(4, 5, 6));
	EXPECT_EQ(stored[10], Vector3(7, 8, 9));
	EXPECT_EQ(stored[11], Vector3(10, 11, 12));

	// One below the range, the count itself as the first index past the end, and the largest int.
	const int bad[] = { -1, 3, 0x7fffffff };
	for (int index : bad) {
		ReportCapture capture;
		mm->set_instance_transform(index, t);
		mm->set_instance_color(index, Color(1, 1, 1));
		mm->set_instance_custom_data(index, Color(1, 1, 1));
		EXPECT_EQ(mm->get_instance_transform(index), Transform());
		EXPECT_EQ(mm->get_instance_color(index), Color());
		EXPECT_EQ(mm->get_instance_custom_data(index), Color());
		EXPECT_EQ(mm->get_instance_transform_2d(index), Transform2D());
		// Three setters and four getters report once each. The assertion also guards the access to
		// reports[0] below.
		ASSERT_EQ(capture.count(), 7u) << index;
		EXPECT_EQ(capture.reports[0].condition, "Index p_instance = " + std::to_string(index) + " is out of bounds (instance_count = 3).");
		EXPECT_EQ(take_calls(), "") << index;
	}
	// A 2D transform has no place in 3D instances.
	ReportCapture capture;
	// Index 0 is valid, so the single report comes from the format and not from the index.
	mm->set_instance_transform_2d(0, Transform2D());
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(take_calls(), "");
}

TEST_F(MultiMeshTest, BulkArrayFillsTheCopyByItsLayout) {
	// Two 3D instances, float colours, 8-bit custom values: 12 + 4 + 1 floats each.
	const Ref<MultiMesh> mm = make(MultiMesh::TRANSFORM_3D, 2, MultiMesh::COLOR_FLOAT, MultiMesh::CUSTOM_DATA_8BIT);
	PoolRealArray bulk;
	for (int i = 0; i < 2; i++) {
		// Each row of the basis is followed by one component of the origin, so 10, 20 and 30 are
		// the origin. Adding i gives the second instance different values throughout.
		const float rows[12] = { 1, 2, 3, 10, 4, 5, 6, 20, 7, 8, 9, 30 };
		for (float v : rows) {
			bulk.push_back(v + i);
		}
		bulk.push_back(0.25f);
		bulk.push_back(0.5f);
		bulk.push_back(0.75f);
		bulk.push_back(1.0f);
		// A byte stands for its value divided by 255, so 51 reads back as 0.2 and the last byte of
		// instance 1 as 1 / 255.
		const uint8_t bytes[4] = { 0, 51, 255, uint8_t(i) };
		float packed;
		// The four bytes fill the bits of one float; the float's numeric value means nothing.
		// Copying the memory keeps the bits as they are, which a conversion would not.
		memcpy(&packed, bytes, 4);
		bulk.push_back(packed);
	}
	mm->set_as_bulk_array(bulk);
	// Both instances go out in one call of 2 * 17 floats, not in one call for each instance.
	EXPECT_EQ(take_calls(), "bulk 34");
	// Instance 1 is the table plus 1: the rows become 2 to 10 and the origin (11, 21, 31).
	EXPECT_EQ(mm->get_instance_transform(1), Transform(Basis(2, 3, 4, 5, 6, 7, 8, 9, 10), Vector3(11, 21, 31)));
	EXPECT_EQ(mm->get_instance_color(0), Color(0.25f, 0.5f, 0.75f, 1.0f));
	EXPECT_EQ(mm->get_instance_custom_data(1), Color(0, 0.2f, 1, 1.0f / 255.0f));

	// A 2D instance: two rows of four, the third float of each unused.
	const Ref<MultiMesh> flat = make(MultiMesh::TRANSFORM_2D, 1);
	PoolRealArray row2;
	const float values[8] = { 1, 2, 99, 3, 4, 5, 99, 6 };
	for (float v : values) {
		row2.push_back(v);
	}
	flat->set_as_bulk_array(row2);
	// The rows 1 2 _ 3 and 4 5 _ 6 are read by column: axes (1, 4) and (2, 5), origin (3, 6). The
	// 99s must not turn up anywhere.
	EXPECT_EQ(flat->get_instance_transform_2d(0), Transform2D(1, 4, 2, 5, 3, 6));
	EXPECT_EQ(take_calls(), "bulk 8");

	// A wrong length is refused and nothing reaches the server.
	bulk.remove(0);
	ReportCapture capture;
	mm->set_as_bulk_array(bulk);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().message, "The bulk array holds 33 floats; the instances need 34.");
	EXPECT_EQ(take_calls(), "");
	// The length is checked before the copy is touched, so the values of the accepted array
	// remain.
	EXPECT_EQ(mm->get_instance_color(0), Color(0.25f, 0.5f, 0.75f, 1.0f));
}

// Adds nothing to the fixture; it gives the tests that write files a suite name of their own.
class MultiMeshFileTest : public MultiMeshTest {};

TEST_F(MultiMeshFileTest, TextFileStoresFormatsThenCountThenArrays) {
	const Ref<MultiMesh> mm = make(MultiMesh::TRANSFORM_3D, 2, MultiMesh::COLOR_FLOAT, MultiMesh::CUSTOM_DATA_8BIT);
	mm->set_visible_instance_count(1);
	Ref<ArrayMesh> mesh;
	mesh.create_new();
	mm->set_mesh(mesh);
	mm->set_instance_transform(1, Transform(Basis(), Vector3(1, 2, 3)));
	ASSERT_EQ(ResourceSaver::save("res://m.tres", mm), OK);
	// The keys follow the order of the property list. A 3D multimesh stores transform_array and
	// leaves transform_2d_array out.
	EXPECT_EQ(stored_keys("m.tres"),
			"color_format transform_format custom_data_format instance_count visible_instance_count mesh "
			"transform_array color_array custom_data_array");
	EXPECT_NE(dir.read("m.tres").find("[zv_resource type=\"MultiMesh\""), std::string::npos);

	// Saving and building must not leave calls behind, since front() below has to be the first
	// call made by the load.
	calls().clear();
	Error err = FAILED;
	const Ref<MultiMesh> loaded = ResourceLoader::load("res://m.tres", "", true, &err);
	ASSERT_EQ(err, OK);
	ASSERT_TRUE(loaded.is_valid());
	// The count allocates in the formats that came before it.
	EXPECT_EQ(calls().front(), "allocate 2 1 2 1");
	EXPECT_EQ(loaded->get_visible_instance_count(), 1);
	EXPECT_TRUE(loaded->get_mesh().is_valid());
	EXPECT_EQ(loaded->get_instance_transform(1).origin, Vector3(1, 2, 3));
	ASSERT_EQ(ResourceSaver::save("res://again.tres", loaded), OK);
	// Saving the loaded resource gives the same text, so nothing is lost, added or reordered on
	// the way through the file.
	EXPECT_EQ(dir.read("again.tres"), dir.read("m.tres"));
}

// A thousand instances with values of every kind of float survive a save and a load
// exactly, in both transform formats and both file formats.
TEST_F(MultiMeshFileTest, ThousandInstancesSurviveSaveAndLoadExactly) {
	// A fixed seed repeats the same sequence from run to run, so a failure can be reproduced.
	std::mt19937 rng(86);
	std::uniform_real_distribution<float> any(-1e6f, 1e6f);
	// The kind of value depends on i % 4, and the random kinds draw a new number at each call, so
	// value(5) twice gives two results. The order in which the arguments below are evaluated is
	// left open by C++, which does no harm: the loaded copy is compared with mm, not with
	// recomputed values.
	auto value = [&](int i) {
		// Exact small values, tiny ones and large random ones.
		switch (i % 4) {
			case 0:
				return float(i) * 0.1f;
			case 1:
				return any(rng) * 1e-30f;
			default:
				return any(rng);
		}
	};
	const MultiMesh::TransformFormat formats[] = { MultiMesh::TRANSFORM_3D, MultiMesh::TRANSFORM_2D };
	const char *files[] = { "res://many.tres", "res://many.res" };
	for (MultiMesh::TransformFormat format : formats) {
		// Both colour formats are set because the arrays would not be stored with NONE.
		const Ref<MultiMesh> mm = make(format, 1000, MultiMesh::COLOR_FLOAT, MultiMesh::CUSTOM_DATA_FLOAT);
		for (int i = 0; i < 1000; i++) {
			if (format == MultiMesh::TRANSFORM_3D) {
				// The indices i to i + 3 cover all four remainders, so every transform mixes the
				// exact, tiny and large kinds.
				mm->set_instance_transform(i, Transform(Basis(value(i), value(i + 1), value(i + 2), value(i + 3), value(i),
														   value(i + 1), value(i + 2), value(i + 3), value(i)),
													  Vector3(value(i), value(i + 1), value(i + 2))));
			} else {
				mm->set_instance_transform_2d(i, Transform2D(value(i), value(i + 1), value(i + 2), value(i + 3), value(i), value(i + 1)));
			}
			mm->set_instance_color(i, Color(value(i), value(i + 1), value(i + 2), value(i + 3)));
			mm->set_instance_custom_data(i, Color(value(i + 3), value(i + 2), value(i + 1), value(i)));
		}
		// What is compared is what was written, not the server's identity and black.
		ASSERT_NE(mm->get_instance_color(6), Color());
		ASSERT_NE(mm->get_instance_custom_data(7), Color());
		for (const char *file : files) {
			ASSERT_EQ(ResourceSaver::save(file, mm), OK) << file;
			Error err = FAILED;
			const Ref<MultiMesh> loaded = ResourceLoader::load(file, "", true, &err);
			ASSERT_EQ(err, OK) << file;
			ASSERT_TRUE(loaded.is_valid()) << file;
			ASSERT_EQ(loaded->get_instance_count(), 1000);
			int mismatches = 0;
			for (int i = 0; i < 1000; i++) {
				const Transform t1 = loaded->get_instance_transform(i), t0 = mm->get_instance_transform(i);
				// Both kinds of transform are read whatever the format, so the answer for the kind
				// that is not in use has to match as well.
				const Transform2D u1 = loaded->get_instance_transform_2d(i), u0 = mm->get_instance_transform_2d(i);
				// Comparing the bytes is stricter than comparing the numbers: a change in the last
				// bit or from -0 to 0 counts as a mismatch. This needs types without padding.
				const bool same_transform = memcmp(&t1, &t0, sizeof(Transform)) == 0 && memcmp(&u1, &u0, sizeof(Transform2D)) == 0;
				const Color c1 = loaded->get_instance_color(i), c0 = mm->get_instance_color(i);
				const Color d1 = loaded->get_instance_custom_data(i), d0 = mm->get_instance_custom_data(i);
				// Adds at most 1 for an instance, however many of its values differ. A broken
				// format then gives one failure for each file instead of thousands.
				mismatches += !same_transform || memcmp(&c1, &c0, sizeof(Color)) != 0 || memcmp(&d1, &d0, sizeof(Color)) != 0;
			}
			EXPECT_EQ(mismatches, 0) << file << " format " << int(format);
		}
	}
}

} // namespace
