#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/node_path.h"
#include "tests/test_utils.h"

namespace {

std::string text_of(const String &p_str) {
	return std::string(p_str.utf8().get_data());
}

std::vector<std::string> names_of(const NodePath &p_path) {
	std::vector<std::string> out;
	for (int i = 0; i < p_path.get_name_count(); i++) {
		out.push_back(text_of(p_path.get_name(i)));
	}
	return out;
}

std::vector<std::string> subnames_of(const NodePath &p_path) {
	std::vector<std::string> out;
	for (int i = 0; i < p_path.get_subname_count(); i++) {
		out.push_back(text_of(p_path.get_subname(i)));
	}
	return out;
}

typedef std::vector<std::string> Names;

} // namespace

TEST(NodePath, Parsing) {
	struct Case {
		const char *text;
		bool empty;
		bool absolute;
		Names names;
		Names subnames;
		const char *text_form;
	} cases[] = {
		{ "", true, false, {}, {}, "" },
		{ "/", false, true, {}, {}, "/" },
		{ "a//b/", false, false, { "a", "b" }, {}, "a/b" },
		{ "/root/a:b:c", false, true, { "root", "a" }, { "b", "c" }, "/root/a:b:c" },
		{ ":x", false, false, {}, { "x" }, ":x" },
		{ "a:", false, false, { "a" }, {}, "a" }, // a trailing ":" is allowed
		{ "a:b:", false, false, { "a" }, { "b" }, "a:b" },
		{ ":", true, false, {}, {}, "" },
		{ "../x/.", false, false, { "..", "x", "." }, {}, "../x/." }, // kept as ordinary names
		{ " a b /c", false, false, { " a b ", "c" }, {}, " a b /c" }, // no trimming
		{ "//a", false, true, { "a" }, {}, "/a" },
	};
	for (const Case &c : cases) {
		const NodePath p{ String(c.text) };
		EXPECT_EQ(p.is_empty(), c.empty) << c.text;
		EXPECT_EQ(p.is_absolute(), c.absolute) << c.text;
		EXPECT_EQ(names_of(p), c.names) << c.text;
		EXPECT_EQ(subnames_of(p), c.subnames) << c.text;
		EXPECT_EQ(text_of(p), c.text_form) << c.text;
		// The text form parses back to an equal path.
		EXPECT_TRUE(NodePath(String(p)) == p) << c.text;
	}
}

TEST(NodePath, EmptySubNameFailsWhole) {
	const char *texts[] = { "a::b", "a:b::c", "::" };
	for (const char *text : texts) {
		ReportCapture capture;
		const NodePath p{ String(text) };
		EXPECT_TRUE(p.is_empty()) << text;
		ASSERT_EQ(capture.count(), 1u) << text;
		EXPECT_EQ(capture.last().condition, "Method failed.");
		EXPECT_EQ(capture.last().message, "");
		EXPECT_EQ(capture.last().function, "NodePath");
		EXPECT_EQ(capture.last().file, "core/node_path.cpp");
	}
}

TEST(NodePath, Equality) {
	EXPECT_TRUE(NodePath("a//b/") == NodePath("a/b"));
	EXPECT_TRUE(NodePath() == NodePath(""));
	EXPECT_FALSE(NodePath("/") == NodePath());
	EXPECT_TRUE(NodePath("/") != NodePath());
	EXPECT_FALSE(NodePath("/a") == NodePath("a"));
	EXPECT_FALSE(NodePath("a/b") == NodePath("b/a"));
	EXPECT_FALSE(NodePath("a:x") == NodePath("a"));
	EXPECT_FALSE(NodePath("a:x") == NodePath("a:y"));
	EXPECT_FALSE(NodePath("a/b") == NodePath("a"));
	EXPECT_TRUE(NodePath("a:x:y") == NodePath("a:x:y"));
	// A path built from names equals the parsed one, whatever has_slashes says.
	Vector<StringName> names;
	names.push_back(StringName("a"));
	EXPECT_TRUE(NodePath(names, Vector<StringName>(), false) == NodePath("a"));
}

TEST(NodePath, Hash) {
	EXPECT_EQ(NodePath().hash(), 0u);
	EXPECT_EQ(NodePath("/").hash(), 1u);
	const NodePath p("/root/a:b");
	EXPECT_EQ(p.hash(), 1u ^ StringName("root").hash() ^ StringName("a").hash() ^ StringName("b").hash());
	EXPECT_EQ(p.hash(), p.hash()); // the cached value
	// The same names in another order hash alike; equality still tells them apart.
	EXPECT_EQ(NodePath("a/b").hash(), NodePath("b/a").hash());
	EXPECT_EQ(NodePath("a/b").hash(), NodePath("a//b").hash());
}

TEST(NodePath, ConcatenatedSubnames) {
	const NodePath p("/root/a:b:c");
	EXPECT_EQ(p.get_concatenated_subnames(), StringName("b:c"));
	EXPECT_EQ(p.get_concatenated_subnames(), StringName("b:c"));
	EXPECT_TRUE(NodePath("a").get_concatenated_subnames().empty());

	ReportCapture capture;
	EXPECT_TRUE(NodePath().get_concatenated_subnames().empty());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!data\" is true. Returned: StringName()");
	EXPECT_EQ(capture.last().function, "get_concatenated_subnames");
}

TEST(NodePath, PropertyPath) {
	const NodePath p("/a/b:c");
	const NodePath prop = p.get_as_property_path();
	EXPECT_EQ(text_of(prop), ":a/b:c");
	EXPECT_FALSE(prop.is_absolute());
	EXPECT_EQ(prop.get_name_count(), 0);
	EXPECT_EQ(subnames_of(prop), (Names{ "a/b", "c" }));

	// Without names the path itself comes back, sharing its record: equal at once.
	const NodePath only_sub(":c");
	const NodePath same = only_sub.get_as_property_path();
	EXPECT_TRUE(same == only_sub);
	EXPECT_EQ(same.hash(), only_sub.hash());
	EXPECT_TRUE(NodePath().get_as_property_path().is_empty());
}

TEST(NodePath, VectorConstructor) {
	const NodePath empty_absolute(Vector<StringName>(), Vector<StringName>(), true);
	EXPECT_TRUE(empty_absolute.is_empty());
	EXPECT_FALSE(empty_absolute.is_absolute());

	Vector<StringName> names;
	names.push_back(StringName("root"));
	Vector<StringName> subnames;
	subnames.push_back(StringName("x"));
	const NodePath built(names, subnames, true);
	EXPECT_EQ(text_of(built), "/root:x");
	EXPECT_TRUE(built == NodePath("/root:x"));
}

TEST(NodePath, IndexReports) {
	const NodePath p("a/b:c");
	struct Case {
		int index;
		bool subname;
		const char *condition;
	} cases[] = {
		{ -1, false, "Index p_idx = -1 is out of bounds (data->path.size() = 2)." },
		{ 2, false, "Index p_idx = 2 is out of bounds (data->path.size() = 2)." },
		{ 1, true, "Index p_idx = 1 is out of bounds (data->subpath.size() = 1)." },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		const StringName n = c.subname ? p.get_subname(c.index) : p.get_name(c.index);
		EXPECT_TRUE(n.empty());
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, c.condition);
		EXPECT_EQ(capture.last().function, c.subname ? "get_subname" : "get_name");
	}
	ReportCapture capture;
	EXPECT_TRUE(NodePath().get_name(0).empty());
	EXPECT_TRUE(NodePath().get_subname(0).empty());
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"!data\" is true. Returned: StringName()");
	EXPECT_EQ(capture.reports[1].function, "get_subname");
	EXPECT_EQ(NodePath().get_name_count(), 0);
	EXPECT_EQ(NodePath().get_subname_count(), 0);
}

TEST(NodePath, CopiesShareOneRecord) {
	NodePath a("/x/y:z");
	NodePath b = a;
	NodePath c;
	c = b;
	c = c;
	EXPECT_TRUE(c == a);
	a = NodePath();
	EXPECT_TRUE(a.is_empty());
	EXPECT_EQ(text_of(b), "/x/y:z");
	b = NodePath("other");
	EXPECT_EQ(text_of(c), "/x/y:z");
}
