/*
 * Feeds short XML documents to XMLParser and checks the nodes it reports: as compact strings, by
 * line and offset, after a skipped section, through error reports and finally against python3's
 * expat. The helpers turn a document into bytes, read it to the end and write each node as a short
 * string, so that one expected string states a whole parse. The parser is a cursor moved by
 * read(), seek() and skip_section(), so a check has to come before the next of these calls. The
 * class is registered before the first test, because one test looks up an enum constant through
 * ClassDB.
 */
#include "core/io/xml_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "core/class_db.h"
#include "tests/core/io/outside_tool.h"
#include "tests/test_utils.h"

namespace {

class XMLParserEnvironment : public ::testing::Environment {
public:
	void SetUp() override { ClassDB::register_class<XMLParser>(); }
};

// Nothing reads this pointer. Its initialisation hands the environment to gtest before
// RUN_ALL_TESTS starts, as gtest requires, and gtest then owns and deletes the object.
const ::testing::Environment *const xml_parser_environment =
		::testing::AddGlobalTestEnvironment(new XMLParserEnvironment);

std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

PoolByteArray bytes(const std::string &p_text) {
	PoolByteArray buffer;
	buffer.resize(int(p_text.size()));
	PoolByteArray::Write w = buffer.write();
	for (size_t i = 0; i < p_text.size(); i++) {
		// The cast keeps the byte value whether char is signed or not, so \xc3 arrives as 195. No
		// terminating zero is added: a document ends exactly at its last byte, which the
		// unterminated cases rely on.
		w[int(i)] = uint8_t(p_text[i]);
	}
	return buffer;
}

// The node as "kind:text", attributes as " name=value", a "/" for a self-closing tag.
std::string node(const XMLParser &p_parser) {
	// Indexed by the node type, so the order must follow the enum from 0 to 6.
	// ErrorsAndQueriesReport pins NODE_UNKNOWN, shown here as "pi", to 6. A new type needs an
	// entry here, or the index runs past the array.
	static const char *kinds[] = { "none", "elem", "end", "text", "comment", "cdata", "pi" };
	std::string out = kinds[p_parser.get_node_type()];
	ReportCapture quiet;
	// Text is the one kind whose content comes from get_node_data(). Comments, CDATA and
	// processing instructions give theirs through get_node_name(), which reports an error on text.
	out += ":" + text(p_parser.get_node_type() == XMLParser::NODE_TEXT ? p_parser.get_node_data() : p_parser.get_node_name());
	// Without this test the attributes kept from the last tag would show up again on later text
	// and comment nodes.
	if (p_parser.get_node_type() == XMLParser::NODE_ELEMENT) {
		for (int i = 0; i < p_parser.get_attribute_count(); i++) {
			out += " " + text(p_parser.get_attribute_name(i)) + "=" + text(p_parser.get_attribute_value(i));
		}
		if (p_parser.is_empty()) {
			out += "/";
		}
	}
	return out;
}

std::string all_nodes(const std::string &p_xml) {
	Ref<XMLParser> parser;
	parser.create_new();
	// EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that return
	// void.
	EXPECT_EQ(parser->open_buffer(bytes(p_xml)), OK);
	std::string out;
	int guard = 0;
	// A parser that stopped advancing would end here after 1000 nodes with a mismatch, instead of
	// hanging the run.
	while (parser->read() == OK && guard++ < 1000) {
		out += node(*parser.ptr()) + "|";
	}
	return out;
}

} // namespace

TEST(XMLParserTest, ReadsEachKindOfNode) {
	struct Case {
		const char *xml;
		const char *nodes;
	};
	// In the third case line breaks between tags make no node, while three spaces on one line do.
	// In the fourth, the five named entities are replaced, but &#65; and the unknown &nope; stay
	// as written. An unterminated CDATA section gives empty content, whereas an unterminated
	// comment keeps its text.
	const Case cases[] = {
		{ "<a x=\"1\" y='2'>t</a>", "elem:a x=1 y=2|text:t|end:a|" },
		{ "<br/><br />", "elem:br/|elem:br/|" },
		{ "<a>\n<b/>\r\n<c/>   <d/></a>", "elem:a|elem:b/|elem:c/|text:   |elem:d/|end:a|" },
		{ "<p>a&amp;b&lt;c &amp;x &#65; &nope; &gt;&quot;&apos;</p>", "elem:p|text:a&b<c &x &#65; &nope; >\"'|end:p|" },
		{ "<e v=\"&lt;&amp;\" w = \"x\" dup='1' dup='2'/>", "elem:e v=<& w=x dup=1 dup=2/|" },
		{ "<!-- hi --><!DOCTYPE html><!DOCTYPE a [<!ENTITY b 'c'>]>", "comment: hi |comment:DOCTYPE html|comment:DOCTYPE a [<!ENTITY b 'c'>]|" },
		{ "<![CDATA[x<y]]><![CDATA[x", "cdata:x<y|cdata:|" },
		{ "<?xml version=\"1.0\"?><r/>", "pi:?xml version=\"1.0\"?|elem:r/|" },
		{ "\xef\xbb\xbf<r/>", "text:|elem:r/|" },
		{ "<r>\xc3\xa9t\xc3\xa9</r>", "elem:r|text:\xc3\xa9t\xc3\xa9|end:r|" },
		// Text and comment nodes leave the last tag's attributes in place.
		{ "<a k='v'>t<!--c--></a>", "elem:a k=v|text:t|comment:c|end:a|" },
		// The last byte of the input is a node like any other; trailing blanks are none.
		{ "x", "text:x|" },
		{ "<a>b</a>c", "elem:a|text:b|end:a|text:c|" },
		{ "<a/>\n", "elem:a/|" },
		// Unterminated constructs end at the end of the input.
		{ "<a x=\"1", "elem:a x=1|" },
		{ "<!-- open", "comment: open|" },
		{ "</a", "end:a|" },
		{ "<a b", "elem:a|" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(all_nodes(c.xml), c.nodes) << c.xml;
	}
}

TEST(XMLParserTest, CountsLinesAndOffsetsAndSeeks) {
	Ref<XMLParser> parser;
	parser.create_new();
	// The layout in bytes: <a> fills 0 to 2, <b/> 4 to 7, <c/> 10 to 13 and </a> 14 to 17, with
	// line breaks at 3, 8 and 9, which makes 18 in all.
	ASSERT_EQ(parser->open_buffer(bytes("<a>\n<b/>\n\n<c/></a>")), OK);
	int lines[4];
	uint64_t offsets[4];
	for (int i = 0; i < 4; i++) {
		ASSERT_EQ(parser->read(), OK);
		lines[i] = parser->get_current_line();
		offsets[i] = parser->get_node_offset();
	}
	// Lines count from 0, and the breaks before a node are already counted when it is reported:
	// <c/> has three of them before it.
	EXPECT_EQ(lines[0], 0);
	EXPECT_EQ(lines[1], 1);
	EXPECT_EQ(lines[2], 3);
	EXPECT_EQ(lines[3], 3);
	// The offset is where the read began, so it names the line break at 3 and not the < at 4.
	EXPECT_EQ(offsets[1], 3u);
	EXPECT_EQ(parser->read(), ERR_FILE_EOF);

	// seek() parses the node at the position itself, so no read() is needed before the check. It
	// also works after the end was reached, and it brings the line count back with it.
	EXPECT_EQ(parser->seek(0), OK);
	EXPECT_EQ(node(*parser.ptr()), "elem:a");
	EXPECT_EQ(parser->get_current_line(), 0);
	EXPECT_EQ(parser->seek(offsets[2]), OK);
	EXPECT_EQ(node(*parser.ptr()), "elem:c/");
	EXPECT_EQ(parser->get_current_line(), 3);
	ReportCapture capture;
	// 18 is the length, so this is the smallest position that is refused.
	EXPECT_EQ(parser->seek(18), ERR_FILE_EOF);
	EXPECT_TRUE(capture.has_condition("Condition \"p_pos >= length\" is true. Returned: ERR_FILE_EOF"));
}

TEST(XMLParserTest, SkipSectionEndsAtTheElementsEndTag) {
	Ref<XMLParser> parser;
	parser.create_new();
	ASSERT_EQ(parser->open_buffer(bytes("<r><a><b>x</b><c/><a2></a2></a><d/></r>")), OK);
	parser->read();
	parser->read();
	EXPECT_EQ(node(*parser.ptr()), "elem:a");
	// The skipped part has a nested element, an empty one that opens nothing, and a2, whose end
	// tag must not pass for that of a. The parser stops on </a> itself, so the next read gives
	// <d/>.
	parser->skip_section();
	EXPECT_EQ(node(*parser.ptr()), "end:a");
	parser->read();
	EXPECT_EQ(node(*parser.ptr()), "elem:d/");
	parser->skip_section(); // an empty element has nothing to skip
	EXPECT_EQ(node(*parser.ptr()), "elem:d/");
}

TEST(XMLParserTest, ErrorsAndQueriesReport) {
	TempDir dir;
	dir.write("empty.xml", "");
	Ref<XMLParser> parser;
	parser.create_new();
	ReportCapture capture;
	// Nothing has been opened yet, so both calls meet a parser without data.
	EXPECT_EQ(parser->read(), ERR_FILE_EOF);
	EXPECT_EQ(parser->seek(0), ERR_FILE_EOF);
	EXPECT_TRUE(capture.has_condition("Condition \"!data\" is true. Returned: ERR_FILE_EOF"));
	EXPECT_EQ(parser->open_buffer(PoolByteArray()), ERR_INVALID_DATA);
	EXPECT_EQ(parser->open(String::utf8((dir / "empty.xml").c_str())), ERR_FILE_CORRUPT);
	EXPECT_TRUE(capture.has_condition("Condition \"length < 1\" is true. Returned: ERR_FILE_CORRUPT"));
	EXPECT_EQ(parser->open(String::utf8((dir / "missing.xml").c_str())), ERR_FILE_NOT_FOUND);
	EXPECT_TRUE(capture.has_condition("Condition \"err != OK\" is true. Returned: err"));

	dir.write("doc.xml", "<a k='v'>text</a>");
	ASSERT_EQ(parser->open(String::utf8((dir / "doc.xml").c_str())), OK);
	parser->read();
	// Three reports are expected from here: data asked of an element, index 1 where only index 0
	// exists, and an unknown name. The _safe lookup of the same name adds none.
	const size_t before = capture.count();
	EXPECT_EQ(text(parser->get_node_data()), "");
	EXPECT_TRUE(capture.has_condition("Condition \"node_type != NODE_TEXT\" is true. Returned: \"\""));
	EXPECT_EQ(text(parser->get_attribute_name(1)), "");
	EXPECT_EQ(text(parser->get_named_attribute_value("x")), "");
	EXPECT_EQ(capture.last().function, "get_attribute_value");
	EXPECT_EQ(capture.last().condition, "Condition \"idx < 0\" is true. Returned: \"\"");
	EXPECT_EQ(capture.count(), before + 3);
	EXPECT_EQ(text(parser->get_named_attribute_value_safe("x")), "");
	EXPECT_EQ(text(parser->get_named_attribute_value("k")), "v");
	EXPECT_TRUE(parser->has_attribute("k"));
	EXPECT_FALSE(parser->has_attribute("K"));
	parser->read();
	EXPECT_EQ(text(parser->get_node_name()), "");
	EXPECT_TRUE(capture.has_condition("Condition \"node_type == NODE_TEXT\" is true. Returned: \"\""));
	EXPECT_EQ(capture.count(), before + 4);
	EXPECT_EQ(ClassDB::get_integer_constant("XMLParser", "NODE_UNKNOWN"), 6);
}

// On well-formed documents of the subset, python3's expat gives the same elements,
// attributes and non-blank text in the same order.
TEST(XMLParserTest, AgreesWithExpat) {
	if (!outside_tool_exists("python3")) {
		GTEST_SKIP() << "python3 is not installed";
	}
	const char *documents[] = {
		"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root a=\"1\" b='two'>\n  <child x=\"&lt;&amp;&gt;\"/>\n"
		"  <child>some &quot;text&apos;</child>\n  <!-- note -->\n  <deep><er><est k=\"v\">\xc3\xa9\xe2\x82\xac</est></er></deep>\n</root>\n",
		"<list><i>1</i><i>2</i><i n=\"3\"/></list>",
		"<svg width=\"10\" height=\"20\"><g><rect x=\"0\" y=\"0\"/><text>Hi &amp; bye</text></g></svg>",
	};
	TempDir dir;
	// expat may deliver one run of text in several pieces, so the script joins them at the next
	// tag, strips them and drops blank runs, as the loop below does with strip_edges(). Each event
	// fills one line, so the documents must not have a line break inside a text.
	std::string script = "import xml.parsers.expat\nimport sys\n"
						 "def events(data):\n"
						 "    out = []\n    buf = []\n"
						 "    def flush():\n"
						 "        t = ''.join(buf).strip()\n"
						 "        if t: out.append('text:' + t)\n"
						 "        buf.clear()\n"
						 "    p = xml.parsers.expat.ParserCreate()\n"
						 "    p.ordered_attributes = True\n"
						 "    def start(name, attrs):\n"
						 "        flush()\n"
						 "        out.append('elem:' + name + ''.join(' %s=%s' % (attrs[i], attrs[i + 1]) for i in range(0, len(attrs), 2)))\n"
						 "    def end(name):\n"
						 "        flush()\n"
						 "        out.append('end:' + name)\n"
						 "    p.StartElementHandler = start\n    p.EndElementHandler = end\n"
						 "    p.CharacterDataHandler = lambda d: buf.append(d)\n"
						 "    p.Parse(data, True)\n"
						 "    return out\n"
						 "bad = 0\n"
						 "for i in range(int(sys.argv[1])):\n"
						 "    ours = open('ours%d.txt' % i, encoding='utf-8').read().split('\\n')[:-1]\n"
						 "    theirs = events(open('doc%d.xml' % i, 'rb').read())\n"
						 "    if ours != theirs:\n"
						 "        print('DIFFER', i, ours, theirs); bad += 1\n"
						 "sys.exit(1 if bad else 0)\n";
	dir.write("check.py", script);
	int n = 0;
	for (const char *doc : documents) {
		Ref<XMLParser> parser;
		parser.create_new();
		ASSERT_EQ(parser->open_buffer(bytes(doc)), OK);
		std::string ours;
		while (parser->read() == OK) {
			switch (parser->get_node_type()) {
				case XMLParser::NODE_ELEMENT: {
					std::string line = "elem:" + text(parser->get_node_name());
					for (int i = 0; i < parser->get_attribute_count(); i++) {
						line += " " + text(parser->get_attribute_name(i)) + "=" + text(parser->get_attribute_value(i));
					}
					ours += line + "\n";
					if (parser->is_empty()) {
						// expat reports a self-closing tag as a start and an end.
						ours += "end:" + text(parser->get_node_name()) + "\n";
					}
				} break;
				case XMLParser::NODE_ELEMENT_END:
					ours += "end:" + text(parser->get_node_name()) + "\n";
					break;
				case XMLParser::NODE_TEXT: {
					const String t = parser->get_node_data().strip_edges();
					if (!t.empty()) {
						ours += "text:" + text(t) + "\n";
					}
				} break;
				default:
					break;
			}
		}
		// The script opens both files by number and relative name, so it has to run in this
		// directory, and n after the loop is the count it is given.
		dir.write("doc" + std::to_string(n) + ".xml", doc);
		dir.write("ours" + std::to_string(n) + ".txt", ours);
		n++;
	}
	std::string output;
	EXPECT_TRUE(run_outside_tool(dir, "python3 check.py " + std::to_string(n), output)) << output;
}
