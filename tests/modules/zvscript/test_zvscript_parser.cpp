/*
 * Feeds small scripts to the parser and checks what comes out in one of three forms: a textual
 * dump of the tree, an error message, or the raw nodes and types read from a parser object. In the
 * table-driven tests a loop runs each source through a helper and compares the text with the
 * expected one. The helpers build on each other: expression() wraps its text in a return
 * statement, body() wraps statements in a function followed by member declarations, and
 * message_of() strips an error down to its words. Tests that need flags, types or dependencies
 * hold their own parser and must read the tree before that parser parses again. Expected texts are
 * compared character for character, so a change to the dump format or to a message's wording shows
 * up here.
 */
#include <gtest/gtest.h>

#include <string>

#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_parser.h"
#include "tests/modules/zvscript/zvscript_test_environment.h"
#include "tests/modules/zvscript/zvscript_tree_dump.h"
#include "tests/test_utils.h"

// Shortens the qualified names of the node and type classes nested in the parser, which the tests
// that walk the tree use often.
typedef ZVScriptParser P;

namespace {

// Holds no state of its own. Each test creates the parsers it needs or goes through the helpers
// below, so no tree passes from one test to the next through the fixture.
class ZVScriptParserTest : public ::testing::Test {
protected:
	// GoogleTest builds a new fixture for each test, so this runs before every one of them and
	// ensure() has to cope with being called again.
	void SetUp() override { ZVScriptTestEnvironment::ensure(); }
};

// Decodes a source text into the engine's string type. The text goes through c_str(), so anything
// after an embedded null character would be cut off.
String from_utf8(const std::string &p_text) {
	String s;
	s.parse_utf8(p_text.c_str());
	return s;
}

// The message of a failed parse without its position, or "ok".
std::string message_of(const std::string &p_result) {
	// Dumps of a successful parse have no such prefix. Failures read "error line:column message",
	// which is what the next step relies on.
	if (p_result.compare(0, 6, "error ") != 0) {
		return "ok";
	}
	// The search starts at index 6, behind "error ", and so finds the space that ends the
	// position. For "error 2:9 Parse error: Unterminated String" that space is at index 9 and the
	// text from index 10 on is returned. If there were no second space, npos + 1 would wrap to 0
	// and the whole result would come back.
	return p_result.substr(p_result.find(' ', 6) + 1);
}

// Members for the names the statements use, after the function so that lines stay put.
const char *const MEMBERS = "var a\nvar b\nvar c\nvar d\nvar e\nvar n\nvar x\nvar y\nvar i\nvar T\nvar A\n";

std::string body(const std::string &p_statements) {
	return parse_function_body("func f():\n\t" + p_statements + "\n" + MEMBERS);
}

// Parses the text as the value of a return statement, then drops the seven characters "return "
// from the dump, so "1 + 2 * 3" gives "return int:7" and finally "int:7". An error doesn't start
// with that word and is passed on unchanged, position included, ready for message_of().
std::string expression(const std::string &p_expression) {
	const std::string result = body("return " + p_expression);
	return result.compare(0, 7, "return ") == 0 ? result.substr(7) : result;
}

// One row of a test table. Both pointers refer to string literals, which live as long as the
// program, and the comparisons work on contents because the other side is a std::string.
struct Case {
	const char *source;
	const char *expected;
};

} // namespace

// Checks precedence, associativity and constant folding together. Operators are dumped in prefix
// form, so the brackets of the expected text show the grouping: "a - b - c" must give (- (- a b)
// c), the left pair first. Where the operands are constant the node is replaced by its value, and
// a constant part folds even inside a larger expression, as "x + (1 + 2)" does to (+ x int:3).
TEST_F(ZVScriptParserTest, OperatorGroupingAndFolding) {
	// Some rows need care when read. The ternary dump puts the condition first, so "a if c else
	// ..." starts with (?: c a. A bare name as key in "{a = 1}" becomes the String "a". The keys 1
	// and 1.0 count as different because their types differ. sin(0) and max(1, 2.5) fold to
	// values, whereas randi() and range(3) stay calls. An index into an array literal stays an
	// index node here, unlike in a constant declaration.
	const Case cases[] = {
		{ "1 + 2 * 3", "int:7" },
		{ "2.0 * 3", "float:6" },
		{ "-(2)", "int:-2" },
		{ "x + 1", "(+ x int:1)" },
		{ "x + (1 + 2)", "(+ x int:3)" },
		{ "a - b - c", "(- (- a b) c)" },
		{ "a + b * c", "(+ a (* b c))" },
		{ "a << b + c & d", "(& (<< a (+ b c)) d)" },
		{ "a | b ^ c & d", "(| a (^ b (& c d)))" },
		{ "a < b == c", "(== (< a b) c)" },
		{ "a in b and c or d", "(or (and (in a b) c) d)" },
		{ "not a == b", "(not (== a b))" },
		// The test binds first, so the negation meets a bool.
		{ "-a is T", "error 2:1 Invalid operand type (\"bool\") to unary operator \"- (negation)\"." },
		{ "- ~x", "(neg (~ x))" },
		{ "not not x", "(not (not x))" },
		{ "not -x", "(not (neg x))" },
		{ "a and not b", "(and a (not b))" },
		{ "a if c else b if d else e", "(?: c a (?: d b e))" },
		{ "1 if true else 2", "int:1" },
		{ "x is int", "(is_builtin x type:int)" },
		{ "x as int", "(as x int)" },
		{ "a.b.c(1)[2]", "(index (call (. a b) c int:1) int:2)" },
		{ "f(1, g())", "(call self f int:1 (call self g))" },
		{ ".f(1)", "(parent_call f int:1)" },
		{ "$A/\"b c\"/D", "(call self get_node NodePath:\"A/b c/D\")" },
		{ "[1, 2,]", "[int:1, int:2]" },
		{ "[1, 2][0]", "(index [int:1, int:2] int:0)" },
		{ "{a = 1, \"b\": x}", "{String:\"a\": int:1, String:\"b\": x}" },
		{ "{1: 0, 1.0: 0}", "{int:1: int:0, float:1: int:0}" },
		{ "Array()", "[]" },
		{ "Dictionary()", "{}" },
		{ "Vector2(1, 2)", "Vector2:(1, 2)" },
		{ "Vector2(x, 2)", "(call type:Vector2 x int:2)" },
		{ "int()", "int:0" },
		{ "Vector2.ZERO", "Vector2:(0, 0)" },
		{ "randi()", "(call builtin:randi)" },
		{ "range(3)", "(call builtin:range int:3)" },
		{ "PI", "float:3.14159" },
		{ "\"a\" + \"b\"", "String:\"ab\"" },
		{ "(1\n + 2)", "int:3" },
		{ "sin(0)", "float:0" },
		{ "str(5) + str(1.5)", "String:\"51.5\"" },
		{ "len(\"abc\")", "int:3" },
		{ "max(1, 2.5)", "float:2.5" },
		{ "Color8(255, 0, 0)", "Color:1,0,0,1" },
	};
	for (const Case &c : cases) {
		// The rows share this one line, so the source is streamed into the failure text to tell
		// which row failed. EXPECT rather than ASSERT lets the remaining rows run after a
		// mismatch.
		EXPECT_EQ(expression(c.source), c.expected) << c.source;
	}
}

// Compares only the wording of the first error reported for each expression. The position is
// stripped, and ErrorPositions covers it separately.
TEST_F(ZVScriptParserTest, ExpressionErrors) {
	const Case cases[] = {
		{ "a + not b", "Unexpected two consecutive operators." },
		{ "a is -b", "Unexpected two consecutive operators." },
		{ "-not x", "Misplaced 'not'." },
		{ "a + * b", "Error parsing expression, misplaced: '*'" },
		{ "1 if c", "Expected else after ternary if." },
		{ "a else b", "Unexpected operator" },
		{ "1 if c else", "Error parsing expression, misplaced: '\\n'" },
		{ "(1 + 2", "Expected ')' in expression" },
		{ "a[1", "Expected ']'" },
		{ "a.(", "Expected identifier as member" },
		{ "(x as int) as float", "Unexpected 'as'." },
		{ "x as 5", "Expected type after 'as'." },
		{ "{a = 1, \"a\": 2}", "Duplicate key found in Dictionary literal" },

		{ "{1 2}", "':' expected" },
		{ "{1: }", "value expected" },
		{ "{, 1}", "key or '}' expected" },
		{ "{1: 2 3: 4}", "',' or '}' expected" },
		{ "[,1]", "expression or ']' expected" },
		{ "[1 2]", "',' or ']' expected" },

		{ "f(1, 2,)", "Expression expected" },
		{ "f(1 2)", "Expected ',' or ')'" },
		{ "$", "Path expected after $." },
		{ "$5", "Expected string constant or identifier after '$' or '/'." },
		{ "Vector2.FOO", "Static constant  'FOO' not present in built-in type Vector2." },
		{ "int.", "Built-in type constant or static function expected after \".\"." },
		{ "Vector2(1, 2, 3)", "Invalid arguments for 'Vector2' constructor." },
		{ "ord(\"ab\")", "Invalid argument (#1) for 'ord' intrinsic function." },
		{ "sin()", "Too few arguments for 'sin' intrinsic function." },
		{ "atan2(1, 2, 3)", "Too many arguments for 'atan2' intrinsic function." },
		{ "1 + \"a\"", "Invalid operands for operator" },
		{ "-\"a\"", "Invalid operand for unary operator" },
		{ "\"ab\".foo", "invalid index 'foo' in constant expression" },
		{ ".f", "Expected '(' for parent function call." },
		{ "yield(a)", "Expected \",\" after the first argument of \"yield\"." },
		{ "yield(a, b", "Expected \")\" after the second argument of \"yield\"." },
		{ "yield", "Expected \"(\" after \"yield\"." },
		{ "preload(x)", "expected string constant as 'preload' argument." },
		{ "preload(\"res://missing.zv\")", "Can't preload resource at path: res://missing.zv" },
		{ "preload", "Expected '(' after 'preload'" },
	};
	ReportCapture capture; // the loader's own report of the missing file
	for (const Case &c : cases) {
		EXPECT_EQ(message_of(expression(c.source)), c.expected) << c.source;
	}
	// Literals cut by the end of the text.
	EXPECT_EQ(message_of(parse_function_body("func f():\n\treturn {1: 2")), "Unterminated dictionary");
	// These two calls go round body() on purpose. It would append a line break and the member
	// declarations, and the text would no longer end inside the literal.
	EXPECT_EQ(message_of(parse_function_body("func f():\n\treturn [1")), "Unterminated array");

	// Folding happens in constant expressions only for literals that must be constant.
	EXPECT_EQ(message_of(parse_and_dump("const K = [1, 2][5]\n")), "invalid index in constant expression");
	// In a constant declaration the array literal is itself constant, so index 1 of [1, 2] folds
	// to int:2. Index 5 in the check above lies past the two elements and is reported instead.
	EXPECT_EQ(parse_and_dump("const K = [1, 2][1]\n"), "const K = int:2");
	// A membership test on a constant array folds as well. 2 isn't an element of [1], which gives
	// False.
	EXPECT_EQ(parse_and_dump("const K = 2 in [1]\n"), "const K = bool:False");
	EXPECT_EQ(parse_and_dump("const K = {1: 2}\n"), "const K = Dictionary:{1:2}");
	// One element that isn't constant is enough to make the whole literal unusable as a constant
	// value.
	EXPECT_EQ(message_of(parse_and_dump("const K = [x]\n")), "Expected a constant expression.");
	EXPECT_EQ(message_of(parse_and_dump("static func f():\n\treturn self\n")),
			"\"self\" isn't allowed in a static function or constant expression.");
	// A member's initial value is an expression outside any function, so there is nothing there
	// that could be suspended.
	EXPECT_EQ(message_of(parse_and_dump("var y = yield()\n")), "\"yield()\" can only be used inside function blocks.");
}

// Covers which expressions may stand left of an assignment and where an assignment may appear. A
// name, a member and an index are valid targets. Constants, self and call results each have their
// own message.
TEST_F(ZVScriptParserTest, AssignmentsAndTheirTargets) {
	// An assignment in brackets is still a statement and passes, but chaining fails: in "a = b =
	// c" the second sign meets an expression that already holds an assignment. After "x as int" an
	// assignment is refused as well, and ":=" belongs to declarations only.
	const Case cases[] = {
		{ "x = a or b", "(= x (or a b))" },
		{ "a.b = 1", "(= (. a b) int:1)" },
		{ "a[0] += 1", "(+= (index a int:0) int:1)" },
		{ "(a = 1)", "(= a int:1)" },
		// Accepted by the grammar, refused by the type pass.
		{ "a[i = 1]", "Assignment inside an expression isn't allowed (parser bug?)." },
		{ "x <<= 2", "(<<= x int:2)" },
		{ "a = b = c", "Unexpected assign." },
		{ "x as int = 3", "Unexpected assign." },
		{ "1 = 2", "Can't assign to constant" },
		{ "self = x", "Can't assign to self." },
		{ "f() = 1", "Can't assign to an expression" },
		{ "a := 1", "Unexpected ':=', use '=' instead. Expected end of statement after expression." },
		{ "a b", "Expected end of statement after expression, got Identifier instead." },
	};
	for (const Case &c : cases) {
		const std::string result = body(c.source);
		const std::string m = message_of(result);
		// The table mixes both outcomes. A successful parse is compared by its dump and a failed
		// one by its message without the position, so one column can hold either kind.
		EXPECT_EQ(m == "ok" ? result : m, c.expected) << c.source;
	}
	// Outside a statement no assignment is accepted.
	EXPECT_EQ(message_of(body("var v = (a = 1)")), "Unexpected assign.");
}

// Checks how statements are lowered into the tree. The first table compares complete dumps and the
// second one the messages for malformed statements.
TEST_F(ZVScriptParserTest, Statements) {
	// An "elif" has no node of its own: it becomes an "if" nested in the else block. On one line,
	// "if x: a = 1; b = 2" puts just the first assignment in the branch. A local declaration
	// yields the variable and a separate assignment, with the type's default when none is written
	// (int:0, []) and null without a type. "pass" leaves nothing behind, and assert without a
	// message gets an empty string.
	const Case cases[] = {
		{ "if x: a = 1; b = 2", "if x {(= a int:1)}; (= b int:2)" },
		{ "if x:\n\t\ta()\n\telif y:\n\t\tb()\n\telse:\n\t\tc()",
				"if x {(call self a)} else {if y {(call self b)} else {(call self c)}}" },
		{ "while x:\n\t\tbreak\n\t\tcontinue", "while x {break; continue}" },
		{ "for i in range(3): pass", "for i in int:3 {}" },
		{ "for i in range(n): pass", "for i in (call type:int n) {}" },
		{ "for i in range(1, 10, 2): pass", "for i in Vector3:(1, 10, 2) {}" },
		{ "for i in range(2.9): pass", "for i in int:2 {}" },
		// Counts past the 32-bit range are held to it.
		{ "for i in range(8888888888888888888888.0): pass", "for i in int:2147483647 {}" },
		{ "for i in range(-1e30): pass", "for i in int:-2147483648 {}" },
		{ "for i in range(-2.9): pass", "for i in int:-2 {}" },
		{ "for i in range(): pass", "for i in (call builtin:range) {}" },
		{ "for i in a: pass", "for i in a {}" },
		{ "var n: int", "var n: int; (= n int:0)" },
		{ "var v", "var v; (= v null)" },
		{ "var v := 5", "var v; (= v int:5)" },
		{ "var a: Array", "var a: Array; (= a [])" },
		{ "var a = a", "var a; (= a a)" },
		{ "assert(a)", "assert a String:\"\"" },
		{ "assert(a, \"m\")", "assert a String:\"m\"" },
		{ "breakpoint", "breakpoint" },
		{ "return", "return" },
		{ "pass; pass", "" },
		{ "x = 1; y = 2", "(= x int:1); (= y int:2)" },
	};
	for (const Case &c : cases) {
		// The whole dump is compared, so a case fails if a statement is missing, added or in a
		// different place, not just when it is grouped wrongly.
		EXPECT_EQ(body(c.source), c.expected) << c.source;
	}

	// The order of checks is visible in "break 2": outside a loop the misplaced keyword is
	// reported, and only inside "while" does the stray constant get its turn. "if x:" followed by
	// "pass" at the same depth counts as having no block, because a nested block needs one more
	// tab than the line that opens it.
	const Case errors[] = {
		{ "break", "Unexpected keyword \"break\" outside a loop." },
		{ "continue", "Unexpected keyword \"continue\" outside a loop." },
		{ "pass x", "Expected \";\" or a line break." },
		{ "var", "Expected an identifier for the local variable name." },
		{ "var x: 5", "Expected a type for the variable." },
		{ "var x = 1 y", "Expected end of statement (\"var\"), got Identifier (\"y\") instead." },
		{ "var x = 1 2", "Expected end of statement (\"var\"), got Constant instead." },
		{ "var x\n\tvar x", "Variable \"x\" already defined in the scope (at line 2)." },
		{ "for 5 in a: pass", "Identifier expected after \"for\"." },
		{ "for i a: pass", "\"in\" expected after identifier." },
		{ "for i in a\n", "':' expected at end of line." },
		{ "if x:\n\tpass", "Expected an indented block after \"if\"." },
		{ "while x:\n", "Expected an indented block after \"while\"." },
		{ "assert x", "Expected '(' after assert" },
		{ "assert(a, b, c)", "Wrong number of arguments, expected 1 or 2" },
		{ "return 1 2", "Expected end of statement (\"return\"), got Constant instead." },
		{ "break 2", "Unexpected keyword \"break\" outside a loop." },
		{ "while x:\n\t\tbreak 2", "Expected end of statement (\"break\"), got Constant instead." },
	};
	for (const Case &c : errors) {
		EXPECT_EQ(message_of(body(c.source)), c.expected) << c.source;
	}

	// An argument name may be reused by "for" but not by "var" (reported at the function's line).
	EXPECT_EQ(parse_function_body("func f(x, a):\n\tfor x in a: pass\n"), "for x in a {}");
	EXPECT_EQ(parse_function_body("\nfunc f(x):\n\tvar x\n"), "error 3:6 Variable \"x\" already defined in the scope (at line 2).");
}

// Reads has_return straight from the function bodies, since the dump doesn't show it. The flag
// means that the end of the block can't be reached without a return: f returns in both branches,
// while g can fall through when x is false.
TEST_F(ZVScriptParserTest, ReturnFlagsOfBlocks) {
	ZVScriptParser parser;
	ASSERT_EQ(parser.parse(from_utf8("func f(x):\n\tif x: return 1\n\telse: return 2\n"
									 "func g(x):\n\tif x: return 1\n"
									 "func h(x):\n\treturn 1\n\tif x: pass\n")),
			OK);
	// The parse succeeded, so the root is a class node and the static cast holds. The tree belongs
	// to the parser, and this pointer is good only until the parser is used again.
	const P::ClassNode *root = static_cast<const P::ClassNode *>(parser.get_parse_tree());
	// ASSERT stops the test here if a function is missing. The next checks index the list without
	// looking at its size, in the order f, g, h of the source.
	ASSERT_EQ(root->functions.size(), 3);
	EXPECT_TRUE(root->functions[0]->body->has_return);
	EXPECT_FALSE(root->functions[1]->body->has_return);
	// An "if" without "else" clears the flag an earlier statement set.
	EXPECT_FALSE(root->functions[2]->body->has_return);

	ASSERT_EQ(parser.parse(from_utf8("func f(n):\n\tfor i in range(n): pass\n")), OK);
	// Parsing again replaced the former tree, so the root has to be fetched anew before it is
	// read.
	root = static_cast<const P::ClassNode *>(parser.get_parse_tree());
	// The loop can't be taken from a fixed place in the list, because a block's statements also
	// include nodes such as line markers. The search goes by node type. The source holds one
	// control flow statement, so the last match is also the first.
	const P::ControlFlowNode *loop = nullptr;
	for (const List<P::Node *>::Element *E = root->functions[0]->body->statements.front(); E; E = E->next()) {
		if (E->get()->type == P::Node::TYPE_CONTROL_FLOW) {
			loop = static_cast<const P::ControlFlowNode *>(E->get());
		}
	}
	// Without this the checks below would read through a null pointer if no loop had been found.
	ASSERT_TRUE(loop);
	// Nothing in the source states a type. The int follows from range(), even though its bound n
	// is an untyped argument.
	EXPECT_EQ(loop->arguments[0]->get_datatype().to_string(), "int");
	// The loop variable is registered as a local of the loop's own block, not of the function body
	// around it. That fits with a "for" being allowed to reuse an argument's name.
	EXPECT_TRUE(loop->body->variables.has("i"));
}

// Indentation errors are compared with their positions, while valid layouts only have to parse.
// Dropping several levels at once is fine as long as the new depth matches an open one, and lines
// holding only tabs or nothing don't end a block.
TEST_F(ZVScriptParserTest, IndentationAndLineMarkers) {
	const Case cases[] = {
		{ "func f():\n\tif x:\n        pass\n", "error 3:1 Mixed tabs and spaces in indentation." },
		{ "func f():\n\ta()\n\t\tb()\n", "error 3:1 Unexpected indentation." },
		{ "func f():\n    if x:\n        a()\n      b()\n", "error 4:1 Unindent does not match any outer indentation level." },
		{ "func f():\n\tif x:\n\t\tif y:\n\t\t\ta()\nfunc g():\n\tpass\n", "ok" },
		{ "func f():\n\tif x:\n\t\ta()\n\t\t\n\n\tb()\n", "ok" },
	};
	for (const Case &c : cases) {
		const std::string result = parse_and_dump(c.source + std::string(MEMBERS));
		// Successful dumps are reduced to "ok", since only acceptance matters in those rows.
		// Errors keep the full text so that line and column are checked too.
		EXPECT_EQ(message_of(result) == "ok" ? "ok" : result, c.expected) << c.source;
	}

	ZVScriptParser parser;
	ASSERT_EQ(parser.parse(from_utf8("func f():\n\ta()\n\n\tif x:\n\t\tb()\n\tc()\n" + std::string(MEMBERS))), OK);
	const P::ClassNode *root = static_cast<const P::ClassNode *>(parser.get_parse_tree());
	// A marker for each line that continues the block, and one for the line after a dedent.
	EXPECT_EQ(dump_block(root->functions[0]->body, true), "(call self a); #3; #4; if x {(call self b)}; #6; (call self c)");
}

// Pins the line and column as well as the words, and which of several possible errors wins.
// Columns count from 1: in the unclosed string on the first line the opening quote is the ninth
// character, giving 1:9.
TEST_F(ZVScriptParserTest, ErrorPositions) {
	const Case cases[] = {
		// A line break carries the next line's number, so an error at a line's end is on the next line.
		{ "var x = 1 +\nvar y = 2\n", "error 2:1 Error parsing expression, misplaced: '\\n'" },
		{ "var s = \"abc\n", "error 1:9 Parse error: Unexpected EOL at String." },
		{ "var s = 1\nvar t = \"abc", "error 2:9 Parse error: Unterminated String" },
		// The scanner's error replaces the one the parser met first.
		{ "var x = 1 + \"abc", "error 1:13 Parse error: Unterminated String" },
		// Stopped before the scanner's error, the parser's own error stands.
		{ "var x = 1 2 \"abc", "error 1:12 Expected end of statement (\"var\"), got Constant instead." },
		{ "var x = 1 y\nvar z = 1 w\n", "error 1:11 Expected end of statement (\"var\"), got Identifier (\"y\") instead." },
		{ "foo\n", "error 1:1 Unexpected token: Identifier:foo" },
		{ "func f()\n", "error 1:8 ':' expected at end of line." },
		{ "const K = x\n", "error 1:1 Expected a constant expression." },
	};
	for (const Case &c : cases) {
		// The sources go in without the wrapping of body(), so the positions count from the first
		// character of the row. With two faulty lines in one source, the error of the first is
		// what is expected.
		EXPECT_EQ(parse_and_dump(c.source), c.expected) << c.source;
	}
}

// Checks class-level declarations through a dump that follows its own order, not that of the
// source: variables come before functions, and inner classes come last. A row with "class A" ahead
// of "var y" therefore expects y first.
TEST_F(ZVScriptParserTest, ClassBodies) {
	// An unnamed enum turns into separate constants and a named one into a single Dictionary.
	// Counting goes on from the last explicit value (X 0, Y 5, Z 6), and a repeated name keeps the
	// later value. For 4294967297, which is 2^32 + 1, the entry keeps the full number, while the
	// following one continues from its low 32 bits and becomes 2. With a base class, _init() gets
	// a parent call placed first, and "slave" and "puppet" share the mode rpc3.
	const Case cases[] = {
		{ "", "" },
		{ "tool extends Node\n", "tool; extends Node" },
		{ "class_name Foo, \"icon.png\"\n", "class_name Foo" },
		{ "\"A description.\"\nvar x\n", "var x = null" },
		{ "var x: int\nvar y := 1\nvar z = 2 setget set_z, get_z\nfunc set_z(v): pass\nfunc get_z(): return z\n",
				"var x: int = int:0; var y = int:1; var z = int:2 setget set_z,get_z; func set_z(v) {}; func get_z() {return z}" },
		{ "var w setget , get_w\nfunc get_w(): return 1\n", "var w = null setget ,get_w; func get_w() {return int:1}" },
		{ "onready var n = get_node(\"a\")\n", "var n = (call self get_node String:\"a\")" },
		{ "const A = 1 + 1\nconst B := 2\nconst C: int = 3\n", "const A = int:2; const B = int:2; const C = int:3" },
		{ "const A = 1\nconst B = A * 2\n", "const A = int:1; const B = int:2" },
		{ "enum { X, Y = 5, Z }\n", "const X = int:0; const Y = int:5; const Z = int:6" },
		{ "enum E { X, Y = 5, Z }\n", "const E = Dictionary:{X:0, Y:5, Z:6}" },
		{ "enum E {\n\tA,\n\tB,\n}\n", "const E = Dictionary:{A:0, B:1}" },
		{ "enum E { A = 4294967297, B }\n", "const E = Dictionary:{A:4294967297, B:2}" },
		{ "enum E { A, A = 3 }\n", "const E = Dictionary:{A:3}" },
		{ "signal s(a, b,)\nsignal t\n", "signal s(a, b); signal t()" },
		{ "func f(a, b = 1, var c = 2) -> int:\n\treturn a\n", "func f(a, b = int:1, c = int:2) -> int {return a}" },
		// ":=" takes the default value's type.
		{ "func f(a := 1, b: float = 2):\n\tpass\n", "func f(a: int = int:1, b: float = int:2) {}" },
		{ "static func s() -> void:\n\tpass\n", "static func s() -> null {}" },
		{ "extends Node\nfunc _init():\n\tpass\n", "extends Node; func _init() {(parent_call _init)}" },
		{ "extends Node\nfunc _init(a).(a, 2):\n\tpass\n", "extends Node; func _init(a) {(parent_call _init a int:2)}" },
		{ "func _init():\n\tpass\n", "func _init() {}" },
		{ "remote var x\nmaster func f():\n\tpass\npuppetsync var y\nvar z\n",
				"var x = null rpc1; var y = null rpc6; var z = null; func f() rpc2 {}" },
		{ "sync func f(): pass\nslave var a\npuppet var b\n", "var a = null rpc3; var b = null rpc3; func f() rpc4 {}" },
		{ "class A:\n\tvar x\nvar y\n", "var y = null; class A {var x = null}" },
		{ "class A extends Node:\n\tpass\n", "class A {extends Node}" },
		{ "func if():\n\tpass\n", "func if() {}" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(parse_and_dump(c.source), c.expected) << c.source;
	}
}

TEST_F(ZVScriptParserTest, ClassBodyErrors) {
	// The line quoted inside a message is that of the earlier declaration, not of the one being
	// refused. An inner class is also compared with names of the enclosing classes, as the row
	// with "class A" inside "class B" and an outer variable A shows.
	const Case cases[] = {
		{ "tool\ntool\n", "The \"tool\" keyword can only be present once per script." },
		{ "class_name Foo \"icon.png\"\n", "The class icon must be separated by a comma." },
		{ "class_name Foo, 5\n", "The optional parameter after \"class_name\" must be a string constant file path to an icon." },
		{ "class_name 5\n", "\"class_name\" syntax: \"class_name <UniqueName>\"" },
		{ "class_name A\nclass_name B\n", "\"class_name\" can only be present once per script." },
		{ "class_name Node\n", "The class \"Node\" shadows a native class." },
		{ "class A:\n\tclass_name B\n", "\"class_name\" is only valid for the main class namespace." },
		{ "5\n", "Unexpected constant of type: int" },
		{ "func f(a, b = 1, c):\n\tpass\n", "Default parameter expected." },
		{ "func f(a, a):\n\tpass\n", "The argument name \"a\" is defined multiple times." },
		{ "func f(5):\n\tpass\n", "Expected an identifier for an argument." },
		{ "func f(a: 5):\n\tpass\n", "Expected a type for an argument." },
		{ "func f(a b):\n\tpass\n", "Expected \",\" or \")\"." },
		{ "func f:\n\tpass\n", "Expected \"(\" after the identifier (syntax: \"func <identifier>([arguments]):\" )." },
		{ "func (): pass\n", "Expected an identifier after \"func\" (syntax: \"func <identifier>([arguments]):\")." },
		{ "func f() -> 5:\n\tpass\n", "Expected a return type for the function." },
		{ "func f():\npass\n", "Indented block expected after declaration of \"f\" function." },
		{ "func f(): pass\nfunc f(): pass\n", "The function \"f\" already exists in this class (at line 1)." },
		{ "static func f(): pass\nfunc f(): pass\n", "The function \"f\" already exists in this class (at line 1)." },
		{ "static var x\n", "Expected \"func\"." },
		{ "static func _init(): pass\n", "The constructor cannot be static." },
		{ "func _init().(): pass\n", "Parent constructor call found for a class without inheritance." },
		{ "extends Node\nfunc _init().x: pass\n", "Expected \"(\" for parent constructor arguments." },
		{ "signal\n", "Expected an identifier after \"signal\"." },
		{ "signal s\nsignal s\n", "The signal \"s\" already exists in this class (at line: 1)." },
		{ "signal s(a b)\n", "Expected \",\" or \")\" after a \"signal\" parameter identifier." },
		{ "signal s(5)\n", "Expected an identifier in a \"signal\" argument." },
		{ "remote const X = 1\n", "Expected \"var\" or \"func\"." },
		{ "onready func f(): pass\n", "Expected \"var\"." },
		{ "var 5\n", "Expected an identifier for the member variable name." },
		{ "const K = 1\nvar K\n", "A constant named \"K\" already exists in this class (at line: 1)." },
		{ "var x\nvar x\n", "Variable \"x\" already exists in this class (at line: 1)." },
		{ "class A:\n\tpass\nvar A\n", "A class named \"A\" already exists in this class (at line 1)." },
		{ "var x: 5\n", "Expected a type for the class variable." },
		{ "var n = get_node(\"a\")\n", "Use \"onready var n = get_node(...)\" instead." },
		{ "var x setget 5\n", "Expected an identifier for the setter function after \"setget\"." },
		{ "var x setget a, 5\n", "Expected an identifier for the getter function after \",\"." },
		{ "const\n", "Expected an identifier for the constant." },
		{ "const K = 1\nconst K = 2\n", "Constant \"K\" already exists in this class (at line 1)." },
		{ "var K\nconst K = 2\n", "A variable named \"K\" already exists in this class (at line 1)." },
		{ "const K: 5 = 1\n", "Expected a type for the class constant." },
		{ "const K\n", "Constants must be assigned immediately." },
		{ "enum E { X = 1.5 }\n", "Expected an integer value for \"enum\"." },
		{ "enum E { X = y }\n", "Expected a constant expression." },
		{ "enum E X\n", "Expected \"{\" in the enum declaration." },
		{ "enum E { X", "Unexpected end of file." },
		{ "enum E { 5 }\n", "Unexpected Constant, expected an identifier." },
		{ "enum E { X Y }\n", "Unexpected identifier." },
		{ "var X\nenum { X }\n", "A variable named \"X\" already exists in this class (at line 1)." },
		{ "const E = 1\nenum E { X }\n", "A constant named \"E\" already exists in this class (at line 1)." },
		{ "class 5:\n\tpass\n", "\"class\" syntax: \"class <Name>:\" or \"class <Name> extends <BaseClass>:\"" },
		{ "class Node:\n\tpass\n", "The class \"Node\" shadows a native class." },
		{ "class A:\n\tpass\nclass A:\n\tpass\n", "Another class named \"A\" already exists in this scope (at line 1)." },
		{ "const A = 1\nclass A:\n\tpass\n", "A constant named \"A\" already exists in the outer class scope (at line1)." },
		{ "var A\nclass B:\n\tclass A:\n\t\tpass\n", "A variable named \"A\" already exists in the outer class scope (at line 1)." },
		{ "class A:\npass\n", "Indented block expected." },
		{ "var x = 1 var y\n", "Expected end of statement (\"var\"), got var instead." },
		{ "signal s x\n", "Expected end of statement (\"signal\"), got Identifier (\"x\") instead." },
		{ "enum { A } 5\n", "Expected end of statement (\"enum\"), got Constant instead." },
		{ "const K = 1 2\n", "Expected end of statement (\"const\"), got Constant instead." },
	};
	ReportCapture capture; // a bad setter or getter name is still read, with a report
	for (const Case &c : cases) {
		EXPECT_EQ(message_of(parse_and_dump(c.source)), c.expected) << c.source;
	}
}

// Checks how the base of a class is found: native classes, classes of the same file, script paths
// and constants. Success is judged by the resolved base type of the root class, failure by the
// message.
TEST_F(ZVScriptParserTest, Inheritance) {
	// A local type instead of Case, because the second column means something else here: the kind
	// and name of the base, or the bare message when parsing fails.
	struct InheritanceCase {
		const char *source;
		const char *base; // the root's base type, or the error message
	} cases[] = {
		{ "pass\n", "NATIVE Reference" },
		{ "extends Node\n", "NATIVE Node" },
		{ "extends Object\n", "NATIVE Object" },
		{ "extends Node.Foo\n", "Invalid inheritance (unknown class + subclasses)." },
		{ "extends Nowhere\n", "Unknown class: \"Nowhere\"" },
		{ "extends 5\n", "\"extends\" constant must be a string." },
		{ "extends int\n", "Invalid \"extends\" syntax, expected string constant (path) and/or identifier (parent class)." },
		{ "var x\nextends Node\n", "\"extends\" must be used before anything else." },
		{ "static func f(): pass\nsignal s\nextends Node\n", "NATIVE Node" },
		{ "extends Node\nextends Node\n", "\"extends\" can only be present once per script." },
		{ "extends \"base.zv\"\n", "Couldn't resolve relative path for the parent class: base.zv" },
		{ "extends \"res://none.zv\"\n", "Couldn't load the base class: res://none.zv" },
		{ "class A:\n\tpass\nclass B extends A:\n\tpass\n", "NATIVE Reference" },
		{ "class A extends A:\n\tpass\n", "Cyclic inheritance." },
		{ "class A extends B:\n\tpass\nclass B extends A:\n\tpass\n", "Cyclic inheritance." },
		{ "const C = 5\nclass A extends C:\n\tpass\n", "Constant isn't a class: C" },
	};
	for (const InheritanceCase &c : cases) {
		// A new parser for each row keeps an error or a tree of one source from reaching the next.
		ZVScriptParser parser;
		ReportCapture capture;
		if (parser.parse(from_utf8(c.source), "") != OK) {
			// get_error() returns the message without a position, so message_of() isn't needed.
			// The std::string copies the characters before the temporary buffer they come from is
			// destroyed.
			EXPECT_EQ(std::string(parser.get_error().utf8().get_data()), c.base) << c.source;
			continue;
		}
		const P::ClassNode *root = static_cast<const P::ClassNode *>(parser.get_parse_tree());
		// The kind is part of the compared text, so a base of another kind fails even if its
		// native name happens to match.
		std::string base = root->base_type.kind == P::DataType::NATIVE ? "NATIVE " : "OTHER ";
		base += std::string(String(root->base_type.native_type).utf8().get_data());
		EXPECT_EQ(base, c.base) << c.source;
	}

	ZVScriptParser parser;
	// C sits inside B and names A, which is declared one level further out. The lookup has to
	// climb through the enclosing classes to find it.
	ASSERT_EQ(parser.parse(from_utf8("class A:\n\tpass\nclass B extends A:\n\tclass C extends A:\n\t\tpass\n")), OK);
	const P::ClassNode *root = static_cast<const P::ClassNode *>(parser.get_parse_tree());
	// Inner classes are listed in source order, so A is entry 0 and B entry 1.
	const P::ClassNode *b = root->subclasses[1];
	EXPECT_EQ(b->base_type.kind, P::DataType::CLASS);
	// Compares addresses: the type must refer to the very node parsed for A, not to a class that
	// merely has the same name.
	EXPECT_EQ(b->base_type.class_type, root->subclasses[0]);
	// The class inside B must lead to the same node, although it was resolved from a deeper scope.
	EXPECT_EQ(b->subclasses[0]->base_type.class_type, root->subclasses[0]);

	// Collecting dependencies stops before the bases are resolved.
	EXPECT_EQ(parser.parse(from_utf8("extends Nowhere\nvar x = preload(\"res://a.zv\")\n"), "res://", false, "", true), OK);
	// "extends Nowhere" fails in the table above, so getting this far shows that the base wasn't
	// looked up. The size check also protects the access to the first entry below.
	ASSERT_EQ(parser.get_dependencies().size(), 1);
	EXPECT_EQ(std::string(parser.get_dependencies().front()->get().utf8().get_data()), "res://a.zv");
}

// Sends one parser through two failures, a success and clear() in a row. The expectations only see
// status, message and root. A node that is leaked or freed twice would have to be caught by a
// memory checker running with the tests, so the half-built literals in the first source are the
// point of it.
TEST_F(ZVScriptParserTest, NodesAreFreedOnEveryPath) {
	ZVScriptParser parser;
	// A failure half-way leaves unreachable nodes on the chain; the next parse frees them.
	EXPECT_NE(parser.parse(from_utf8("func f():\n\tvar a = [1, {2: f(3 +\n")), OK);
	// The second failure starts from the state the first one left, and the message checked next
	// must be the new one, not that of the earlier parse.
	EXPECT_NE(parser.parse(from_utf8("var x = 1 y\n")), OK);
	EXPECT_EQ(std::string(parser.get_error().utf8().get_data()), "Expected end of statement (\"var\"), got Identifier (\"y\") instead.");
	EXPECT_EQ(parser.parse(from_utf8("var x = 1\n")), OK);
	// A successful parse has to reset the error left by the failed one before it.
	EXPECT_FALSE(parser.has_error());
	parser.clear();
	// After clear() there is no root to read, so pointers taken from the tree earlier are no
	// longer valid.
	EXPECT_EQ(parser.get_parse_tree(), nullptr);
}

// The parser and the passes over its tree recurse, so unlimited depth in the source would use up
// the call stack. These sources go far past the limit of 512 in each way that nesting can arise,
// and must end in an ordinary error.
TEST_F(ZVScriptParserTest, NestingIsBoundedInsteadOfOverflowing) {
	// Repeats the parser's message in full, including the number, so changing the limit there
	// means changing this text too.
	const std::string too_deep = "The code is nested too deeply: more than 512 levels of brackets, blocks, classes and operators.";
	// Builds p_count openings, the inner text, then p_count closings. With empty openings it makes
	// a chain instead: nested("", "a", ".b", 2) is "a.b.b". nested("(", "1", ")", 2) is "((1))".
	auto nested = [](const std::string &p_open, const std::string &p_inner, const std::string &p_close, int p_count) {
		std::string s;
		for (int i = 0; i < p_count; i++) {
			s += p_open;
		}
		s += p_inner;
		for (int i = 0; i < p_count; i++) {
			s += p_close;
		}
		return s;
	};

	EXPECT_EQ(message_of(expression(nested("(", "1", ")", 100000))), too_deep);
	EXPECT_EQ(message_of(expression(nested("[", "1", "]", 100000))), too_deep);
	EXPECT_EQ(message_of(expression(nested("f(", "1", ")", 100000))), too_deep);
	EXPECT_EQ(message_of(expression(nested("-", "1", "", 100000))), too_deep);
	// This chain has no brackets at all, yet each operator takes the former result as its left
	// operand. The tree thus grows one level deeper per link, which is why the limit has to count
	// operators and member accesses as well.
	EXPECT_EQ(message_of(expression(nested("", "a", " + a", 100000))), too_deep);
	EXPECT_EQ(message_of(expression(nested("", "a", ".b", 100000))), too_deep);
	// Only 600 repetitions, a little above the limit, with a bracket and an operator in each. It
	// guards the mixed case rather than sheer size.
	EXPECT_EQ(message_of(expression(nested("(a + ", "a", ")", 600))), too_deep);

	std::string blocks = "func f():\n";
	// Starts at 1 because the function body already sits one tab deep. Line i of the body has i
	// tabs, each "if" opens the level of the next, and the "pass" at 2000 tabs closes the ladder
	// with a valid statement.
	for (int i = 1; i < 2000; i++) {
		blocks += std::string(i, '\t') + "if x:\n";
	}
	blocks += std::string(2000, '\t') + "pass\n";
	EXPECT_EQ(message_of(parse_and_dump(blocks)), too_deep);

	std::string classes;
	for (int i = 0; i < 2000; i++) {
		// The first class has no indentation, so this loop starts at 0. Each class gets its own
		// number in the name, so that a name clash can't be the error reported in place of the
		// depth.
		classes += std::string(i, '\t') + "class C" + std::to_string(i) + ":\n";
	}
	classes += std::string(2000, '\t') + "pass\n";
	EXPECT_EQ(message_of(parse_and_dump(classes)), too_deep);

	// Real code stays far below the bound.
	EXPECT_EQ(expression(nested("(", "1", ")", 200)), "int:1");
	// 400 links stay under 512 and parse, while the same chain with 100000 was refused above.
	// Together they show that the limit acts on depth and not on the construct itself.
	EXPECT_EQ(message_of(expression(nested("", "a", " + a", 400))), "ok");
}

// Covers written types on local variables. Object types start out as null, since there is no
// default instance to build. "void" is accepted as a function's return type but not here, and a
// dotted name needs one identifier after each dot.
TEST_F(ZVScriptParserTest, TypeAnnotations) {
	const Case cases[] = {
		{ "var a: Object", "var a: Object; (= a null)" },
		{ "var a: Node", "var a: Node; (= a null)" },
		{ "var a: A.B.C", "The identifier \"A\" isn't a valid type (not a script or class), or couldn't be found on base \"self\"." },
		{ "var a: void", "Expected a type for the variable." },
		{ "var a: A.\n", "Expected a subclass identifier." },
		{ "var a: A B", "Unexpected identifier." },
		{ "var a: A..B", "Unexpected \".\"." },
	};
	for (const Case &c : cases) {
		const std::string result = body(c.source);
		const std::string m = message_of(result);
		// As with the assignments, valid rows are compared by dump and the others by message.
		EXPECT_EQ(m == "ok" ? result : m, c.expected) << c.source;
	}
}

// Shows that "match" is translated into plain conditions on #match_value, which stands for the
// value being matched. Each branch becomes one boolean expression and a block, so the expected
// texts spell out the tests a pattern stands for and their order.
TEST_F(ZVScriptParserTest, MatchBranchesBecomeConditions) {
	const std::string type_of_value = "(call builtin:typeof #match_value)";
	// A constant is tested by type first and then by value. The type test is left out when the
	// variable is declared with that type. "[1, ..]" checks for an array, then size >= 1, then
	// element 0, and the ".." adds a True. Without ".." the size must be equal. Dictionary
	// patterns ask has() for each key before looking at its value. Several patterns in a branch
	// are joined with "or", "_" is simply True, and a binding becomes a local assigned at the
	// start of the block.
	const Case cases[] = {
		{ "match x:\n\t\t1: pass",
				"match x {(and (== (call builtin:typeof #match_value) (call builtin:typeof int:1)) (== int:1 #match_value)) => {}}" },
		{ "var x: int\n\tmatch x:\n\t\t1: pass", "var x: int; (= x int:0); match x {(== int:1 #match_value) => {}}" },
		{ "match x:\n\t\t_: pass", "match x {bool:True => {}}" },
		{ "match x:\n\t\tvar a: return a", "match x {bool:True => {var a; (= a #match_value); return a}}" },
		{ "match x:\n\t\t[1, ..]: pass",
				"match x {(and (and (and (== (call builtin:typeof #match_value) TYPE_ARRAY) (>= (call #match_value size) int:1)) "
				"(and (== (call builtin:typeof (index #match_value int:0)) (call builtin:typeof int:1)) (== int:1 (index #match_value int:0)))) "
				"bool:True) => {}}" },
		{ "match x:\n\t\t[1, 2,]: pass",
				"match x {(and (and (and (== (call builtin:typeof #match_value) TYPE_ARRAY) (== (call #match_value size) int:2)) "
				"(and (== (call builtin:typeof (index #match_value int:0)) (call builtin:typeof int:1)) (== int:1 (index #match_value int:0)))) "
				"(and (== (call builtin:typeof (index #match_value int:1)) (call builtin:typeof int:2)) (== int:2 (index #match_value int:1)))) => {}}" },
		{ "match x:\n\t\t{\"k\": var v, ..}: pass",
				"match x {(and (and (== (call builtin:typeof #match_value) TYPE_DICTIONARY) (>= (call #match_value size) int:1)) "
				"(and (call #match_value has String:\"k\") bool:True)) => {var v; (= v (. #match_value k))}}" },
		{ "match x:\n\t\t{2}: pass",
				"match x {(and (and (== (call builtin:typeof #match_value) TYPE_DICTIONARY) (== (call #match_value size) int:1)) "
				"(call #match_value has int:2)) => {}}" },
		{ "match x:\n\t\t1, 2: pass\n\t\t3:\n\t\t\tcontinue",
				"match x {(or (and (== (call builtin:typeof #match_value) (call builtin:typeof int:1)) (== int:1 #match_value)) "
				"(and (== (call builtin:typeof #match_value) (call builtin:typeof int:2)) (== int:2 #match_value))) => {}; "
				"(and (== (call builtin:typeof #match_value) (call builtin:typeof int:3)) (== int:3 #match_value)) => {continue}}" },
		{ "match x:\n\t\tA.B: pass", "match x {(and (== (call builtin:typeof #match_value) (call builtin:typeof (. A B))) (== (. A B) #match_value)) => {}}" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(body(c.source), c.expected) << c.source;
	}

	// A declared type lets a hopeless pattern be refused while parsing, as with a String matched
	// against 1. The two messages on bindings in multipatterns depend on which side of the comma
	// the binding stands. Two bindings of the same name clash within one branch. "break" still
	// needs a loop around it, although "continue" is accepted in a branch, as the table above
	// shows.
	const Case errors[] = {
		{ "var x: String\n\tmatch x:\n\t\t1: pass", "The pattern type (int) isn't compatible with the type of the value to match (String)." },
		{ "var x: int\n\tmatch x:\n\t\t[1]: pass", "Cannot match an array pattern with a non-array expression." },
		{ "var x: int\n\tmatch x:\n\t\t{1: 2}: pass", "Cannot match an dictionary pattern with a non-dictionary expression." },
		{ "match x:\n\t\t[1, .., 2]: pass", "'..' pattern only allowed at the end of an array pattern" },
		{ "match x:\n\t\t{1: 2, .., 3}: pass", "'..' pattern only allowed at the end of a dictionary pattern" },
		{ "match x:\n\t\tvar a, 1: pass", "Multipatterns can't contain bindings" },
		{ "match x:\n\t\t1, var a: pass", "Cannot use bindings with multipattern." },
		{ "match x:\n\t\t[var a], [var a]: pass", "Binding name of 'a' is already declared in this scope." },
		{ "match x:\n\t\tself.x: pass", "Only constant expression or variables allowed in a pattern" },
		{ "match x:\n\t\tn + 1: pass", "Invalid operator in pattern. Only index (`A.B`) is allowed" },
		{ "match x:\n\t\tf(): pass", "Invalid operator in pattern. Only index (`A.B`) is allowed" },
		{ "match x:\n\t\t[1 2]: pass", "Not a valid pattern" },
		{ "match x:\n\t\t{y: 1}: pass", "Not a constant expression as key" },
		// The expression's own error comes first and stands.
		{ "match x:\n\t\t{1: }: pass", "Error parsing expression, misplaced: '}'" },
		{ "match x:\n\t\tvar 5: pass", "Expected identifier for binding variable name." },
		{ "match x:\n\t\t1: break", "Unexpected keyword \"break\" outside a loop." },
		{ "match x:\n\t\t1\n", "':' expected at end of line." },
		{ "match x:\n\tpass", "Expected indented pattern matching block after \"match\"." },
	};
	for (const Case &c : errors) {
		EXPECT_EQ(message_of(body(c.source)), c.expected) << c.source;
	}

	// A branch that catches everything, with every branch returning, makes the block return.
	ZVScriptParser parser;
	// Both functions return in each branch. The only difference is that the second branch of f is
	// "_".
	ASSERT_EQ(parser.parse(from_utf8("func f(x):\n\tmatch x:\n\t\t1: return 1\n\t\t_: return 2\n"
									 "func g(x):\n\tmatch x:\n\t\t1: return 1\n\t\t2: return 2\n")),
			OK);
	const P::ClassNode *root = static_cast<const P::ClassNode *>(parser.get_parse_tree());
	EXPECT_TRUE(root->functions[0]->body->has_return);
	// Returning in both branches isn't enough here: for x = 3 neither pattern fits and the
	// function runs on past the match.
	EXPECT_FALSE(root->functions[1]->body->has_return);
	// Each branch may bind the same name: a binding is a local of its own branch.
	EXPECT_EQ(message_of(body("match x:\n\t\t[var a]: pass\n\t\t{1: var a}: pass")), "ok");
}

namespace {

// The export record of the last member of a parsed class: "type hint hint_string usage".
std::string export_of(const std::string &p_source) {
	ZVScriptParser parser;
	ReportCapture capture;
	if (parser.parse(from_utf8(p_source)) != OK) {
		// The prefix keeps a failure from being taken for an export record. No position follows
		// it, because get_error() holds only the message.
		return "error " + std::string(parser.get_error().utf8().get_data());
	}
	const P::ClassNode *root = static_cast<const P::ClassNode *>(parser.get_parse_tree());
	// Indexing with size() - 1 needs at least one member.
	if (root->variables.empty()) {
		return "<no member>";
	}
	// Taking the last member lets a case declare enums, constants or other members first. The
	// reference points into the parser's tree, so it is used only while the local parser lives,
	// and the result is returned as a copied string.
	const PropertyInfo &info = root->variables[root->variables.size() - 1].export_info;
	// Hint and usage are printed as plain numbers, so the table depends on the numeric values of
	// those enumerations and not on their names.
	std::string out = std::string(Variant::get_type_name(info.type).utf8().get_data()) + " " + std::to_string(int(info.hint)) +
			" \"" + std::string(info.hint_string.utf8().get_data()) + "\" " + std::to_string(info.usage);
	// Appended only when set, which keeps the records of built-in types down to four parts.
	if (String(info.class_name) != "") {
		out += " class=" + std::string(String(info.class_name).utf8().get_data());
	}
	return out;
}

} // namespace

// Checks how an export clause is turned into the property record shown to an editor: type, hint
// number, hint text and usage bits. Unexported members show usage 7, and 8199 is the same plus one
// further bit, 8192.
TEST_F(ZVScriptParserTest, ExportHints) {
	// A single bound becomes the upper one, so "export(int, 10)" gives "0,10". Names from enums
	// are made readable (FIRE_BALL becomes "Fire Ball") and carry their values, except for FLAGS,
	// where only the names are listed. From a dictionary only the integer entries are kept. Typed
	// arrays encode the element as type/hint:text: in "19:4/13:" the 19 is the inner Array, 4 the
	// String and 13 the FILE hint, the same 13 that a plain String with FILE shows.
	const Case cases[] = {
		{ "export(int) var a", "int 0 \"\" 8199" },
		{ "export(int, 10) var a", "int 1 \"0,10\" 8199" },
		{ "export(float, -1, 1, 0.1) var a", "float 1 \"-1,1,0.1\" 8199" },
		{ "export(int, 0, 100, 5) var a", "int 1 \"0,100,5\" 8199" },
		{ "export(float, EXP, 100, 1000, 20) var a", "float 2 \"100,1000,20\" 8199" },
		{ "export(float, EXP) var a", "float 2 \"\" 8199" },
		{ "export(int, EASE) var a", "int 4 \"\" 8199" },
		{ "export(int, \"Warrior\", \"Magician\", \"Thief\") var a", "int 3 \"Warrior,Magician,Thief\" 8199" },
		{ "export(String, \"a<b\") var a", "String 3 \"a&lt;b\" 8199" },
		{ "export(int, FLAGS, \"Fire\", \"Water\") var a", "int 8 \"Fire,Water\" 8199" },
		{ "export(int, FLAGS) var a", "int 0 \"\" 8199" },
		{ "export(int, LAYERS_3D_PHYSICS) var a", "int 12 \"\" 8199" },
		{ "export(String, MULTILINE) var a", "String 18 \"\" 8199" },
		{ "export(Color, RGB) var a", "Color 20 \"\" 8199" },
		{ "export(Color, RGBA) var a", "Color 0 \"\" 8199" },
		{ "export(String, FILE, \"*.png\") var a", "String 13 \"*.png\" 8199" },
		{ "export(String, FILE) var a", "String 13 \"\" 8199" },
		{ "export(String, DIR) var a", "String 14 \"\" 8199" },
		{ "tool\nexport(String, FILE, GLOBAL, \"*.png\") var a", "String 15 \"*.png\" 8199" },
		{ "tool\nexport(String, DIR, GLOBAL) var a", "String 16 \"\" 8199" },
		{ "export(Resource) var r", "Object 17 \"Resource\" 8199 class=Resource" },
		{ "enum Element { FIRE_BALL = 1, iceShard = 4 }\nexport(Element) var e", "int 3 \"Fire Ball:1,Ice Shard:4\" 8199" },
		{ "enum Element { FIRE_BALL = 1, iceShard = 4 }\nexport(Element, FLAGS) var e", "int 8 \"Fire Ball,Ice Shard\" 8199" },
		{ "const D = {\"a\": 1, \"b\": \"x\"}\nexport(D) var d", "int 3 \"A:1\" 8199" },
		{ "export(Array, int) var a", "Array 24 \"2:\" 8199" },
		{ "export(Array, int, 0, 10) var a", "Array 24 \"2/1:0,10\" 8199" },
		{ "export(Array, Array, String, FILE) var a", "Array 24 \"19:4/13:\" 8199" },
		{ "export(Array, Resource) var a", "Array 24 \"17/17:Resource\" 8199 class=Resource" },
		{ "export(Array) var a", "Array 0 \"\" 8199" },
		{ "export(int,\n\t0,\n\t10) var a", "int 1 \"0,10\" 8199" },
		{ "export var x = 5", "int 0 \"\" 8199" },
		{ "export var x = [1, \"a\"]", "Array 0 \"\" 8199" },
		{ "export var x: int = 5", "int 0 \"\" 7" },
		{ "export var r: Resource", "Object 17 \"Resource\" 8199 class=Resource" },
		// Only the token right before "var" exports: these members are not exported.
		{ "export onready var x = 1", "Nil 0 \"\" 7" },
		{ "export remote var x = 1", "Nil 0 \"\" 7" },
		{ "var x = 1", "Nil 0 \"\" 7" },
		// A pending clause is not taken by a function; it waits for the next member.
		{ "export(int) sync func f(): pass\nvar y", "int 0 \"\" 8199" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(export_of(c.source), c.expected) << c.source;
	}

	// Hints are tied to the type before them: Vector2 and bool take none, and Color only RGB or
	// RGBA. GLOBAL paths need "tool" in the script, which is why the accepted rows with it start
	// with that keyword. A bare "export" has to infer the type from a constant value, so a missing
	// value and null are both refused.
	const Case errors[] = {
		{ "export(Object) var a", "Can't export raw object type." },
		{ "export(Vector2, 1) var a", "Type \"Vector2\" can't take hints." },
		{ "export(bool, 1) var a", "Type \"bool\" can't take hints." },
		{ "export(Color, HSV) var a", "Color type hint expects RGB or RGBA as hints." },
		{ "export(Node) var n", "The export hint isn't a resource type." },
		{ "export(String, FILE, GLOBAL, \"*.png\") var a", "Global filesystem hints may only be used in tool scripts." },
		{ "export(String, DIR, 5) var a", "Expected \"GLOBAL\" after comma in the directory hint." },
		{ "export(String, FILE, 5) var a", "Expected \"GLOBAL\" or string constant with filter." },
		{ "export(int, FLAGS, 5) var a", "Expected a string constant in the named bit flags hint." },
		{ "export(int, FLAGS 5) var a", "Expected \",\" in the bit flags hint." },
		{ "export(int, \"a\" 5) var a", "Expected \")\" or \",\" in the enumeration hint." },
		{ "export(int, \"a\", 5) var a", "Expected a string constant in the enumeration hint." },
		{ "export(int, LAYERS_2D_RENDER, 1) var a", "Expected \")\" in the layers 2D render hint." },
		{ "export(int, EASE, 1) var a", "Expected \")\" in the hint." },
		{ "export(int, EXP 1) var a", "Expected \")\" or \",\" in the exponential range hint." },
		{ "export(int, x) var a", "Expected a range in the numeric hint." },
		{ "export(int, 1 2) var a", "Expected \",\" or \")\" in the numeric range hint." },
		{ "export(int, 1, x) var a", "Expected a number as upper bound in the numeric range hint." },
		{ "export(int, 1, 2, x) var a", "Expected a number as step in the numeric range hint." },
		{ "export(int, 1, 2, 3, 4) var a", "Expected \")\" or \",\" after the export hint." },
		{ "export(String, 5) var a", "Expected \")\" or \",\" after the export hint." },
		{ "export(5) var a", "Expected type for export." },
		{ "export(y) var a", "Expected a constant expression." },
		{ "enum E { A }\nexport(E, 5) var a", "Expected \"FLAGS\" after comma." },
		{ "export(int) func f(): pass", "Expected \"var\", \"onready\", \"remote\", \"master\", \"puppet\", \"sync\", \"remotesync\", \"mastersync\", \"puppetsync\"." },
		{ "export(int) remote func f(): pass", "Expected \"var\"." },
		{ "export var n: Node", "Invalid export type. Only built-in and native resource types can be exported." },
		{ "export var x", "Type-less export needs a constant expression assigned to infer type." },
		{ "export var x = null", "Can't accept a null constant expression for inferring export type." },
	};
	for (const Case &c : errors) {
		// Puts back the prefix export_of() adds, which leaves the table with the plain messages.
		EXPECT_EQ(export_of(c.source), std::string("error ") + c.expected) << c.source;
	}
}

// Covers parses that only validate, a script that preloads its own path, and a completion mark
// left in ordinary source.
TEST_F(ZVScriptParserTest, ValidatingParsesAndTheCursorMark) {
	// A validating parse loads nothing: a preload of a file that exists is accepted as it is.
	const std::string existing = std::string(ZARVO_TEST_SCRIPTS_DIR) + "/errors/unknown_base.zv";
	EXPECT_EQ(parse_and_dump("const R = preload(\"" + existing + "\")\n", true), "const R = Object:[Object:null]");
	// Skipping the load doesn't skip the check that the file exists. Appending ".missing" to a
	// valid path names a file that isn't there, and the preload is still refused.
	EXPECT_EQ(message_of(parse_and_dump("const R = preload(\"" + existing + ".missing\")\n", true)),
			"Can't preload resource at path: " + existing + ".missing");
	// The last argument is the path of the script being parsed. It equals the preloaded path, so
	// the reference to itself is reported before any question of whether such a file exists.
	EXPECT_EQ(message_of(parse_and_dump("const R = preload(\"res://fuzz.zv\")\n", false, "res://fuzz.zv")),
			"Can't preload itself (use 'get_script()').");

	// A stray cursor mark in a broken line does not hide the line's error outside completion.
	String source = from_utf8("func f():\n\tvar x = (1 + ");
	// Added as a single code unit between two decoded parts, so the mark reaches the scanner
	// exactly as given and not by way of the UTF-8 decoder.
	source += CharType(0xFFFF);
	source += from_utf8("\n\tvar y = 2\n");
	ZVScriptParser parser;
	// The bracket before the mark is never closed, so the parse has to fail. The returned code and
	// the stored error state are checked separately because callers can rely on either.
	EXPECT_EQ(parser.parse(source), ERR_PARSE_ERROR);
	EXPECT_TRUE(parser.has_error());
}

// Checks the type pass that runs over the finished tree. Accepted sources show what it rewrites,
// and refused ones show the message for each rule it applies.
TEST_F(ZVScriptParserTest, StaticTypeChecks) {
	// In the convert calls the last argument is the number of the target type, 2 for int. "n +=
	// 0.5" keeps its operand as written, with no conversion around it. An untyped variable may
	// change from int to String. An index with a constant string, d["k"], is turned into the
	// member access (. d k), while v[0] remains an index.
	const Case accepted[] = {
		// A value that converts implicitly is converted explicitly.
		{ "func f():\n\tvar n: int = 1.5\n\treturn n", "var n: int; (= n (call builtin:convert float:1.5 int:2)); return n" },
		{ "func f():\n\tvar n: int\n\tn = 2.5", "var n: int; (= n int:0); (= n (call builtin:convert float:2.5 int:2))" },
		{ "func f():\n\tvar x = 1\n\tx = \"a\"", "var x; (= x int:1); (= x String:\"a\")" },
		{ "func f():\n\tvar n: int\n\tn += 0.5", "var n: int; (= n int:0); (+= n float:0.5)" },
		{ "func f() -> int:\n\treturn 1", "return int:1" },
		{ "func f():\n\treturn \"any\"", "return String:\"any\"" },
		{ "func f():\n\tvar s: String\n\treturn s as int", "var s: String; (= s String:\"\"); return (as s int)" },
		{ "func f():\n\tvar i: int\n\tvar v = i if i else 1.5\n\treturn v", "var i: int; (= i int:0); var v; (= v (?: i i float:1.5)); return v" },
		{ "var m: float = 1\nfunc f():\n\treturn m", "return m" },
		{ "func f():\n\tvar v: Vector2\n\treturn v.x + v[0]", "var v: Vector2; (= v Vector2:(0, 0)); return (+ (. v x) (index v int:0))" },
		{ "func f():\n\tvar d = {}\n\treturn d[\"k\"]", "var d; (= d {}); return (. d k)" },
		{ "func f():\n\tvar s: String\n\treturn s.length()", "var s: String; (= s String:\"\"); return (call s length)" },
		{ "func g() -> int:\n\treturn 1\nfunc f():\n\tvar n: int = g()\n\treturn n", "return int:1" },
	};
	// The dump covers the first function of the source. In the last row that is g(), so the
	// expected text shows its body, and the call in f() is proven valid merely by the absence of
	// an error.
	for (const Case &c : accepted) {
		EXPECT_EQ(parse_function_body(c.source), c.expected) << c.source;
	}

	// The sources here are complete scripts, because several rules concern members, signatures or
	// setters and not just a function body. The lines quoted for setters and getters are those of
	// the function's definition. Unknown names, wrong arguments and impossible casts are refused
	// only where the types involved are known.
	const Case refused[] = {
		{ "func f():\n\tvar s: String = 5", "The assigned value type (int) doesn't match the variable's type (String)." },
		{ "func f():\n\tvar s: String\n\ts = 5", "The assigned value's type (int) doesn't match the variable's type (String)." },
		{ "func f() -> void:\n\treturn 1", "A void function cannot return a value." },
		{ "func f() -> int:\n\tif true: return\n\treturn 1", "A non-void function must return a value." },
		{ "func f() -> int:\n\treturn \"a\"", "The returned value type (String) doesn't match the function return type (int)." },
		{ "func f() -> int:\n\tpass", "A non-void function must return a value in all possible paths." },
		{ "func _init() -> int:\n\treturn 1", "The constructor can't return a value." },
		{ "var s: String = 1", "The assigned expression's type (int) doesn't match the variable's type (String)." },
		{ "const K: int = \"a\"", "The constant value type (String) isn't compatible with declared type (int)." },
		{ "var script", "The member \"script\" already exists in a parent class." },
		{ "func f(a: int = \"x\"):\n\tpass", "Value type (String) doesn't match the type of argument 'a' (int)." },
		{ "func f():\n\tvar a: int\n\tvar b: String\n\treturn a + b", "Invalid operand types (\"int\" and \"String\") to operator \"+\"." },
		{ "func f():\n\tvar s: String\n\treturn -s", "Invalid operand type (\"String\") to unary operator \"- (negation)\"." },
		{ "func f():\n\tvar v: Vector2\n\treturn v[true]", "Invalid index type (bool) for base \"Vector2\"." },
		{ "func f():\n\tvar i: int\n\tvar j: int\n\treturn i[j]", "Can't index on a value of type \"int\"." },
		{ "func f():\n\tvar v: Vector2\n\treturn v.nope", "Can't get index \"nope\" on base \"Vector2\"." },
		{ "func f():\n\tvar i: int\n\treturn i as Node", "Invalid cast. Cannot convert from \"int\" to \"Node\"." },
		{ "func f():\n\tvar s: String\n\treturn s is int", "A value of type \"String\" will never be of type \"int\"." },
		{ "func f():\n\tvar s: String\n\treturn Vector2(s, s)", "No constructor of 'Vector2' matches the signature 'Vector2(String, String)'." },
		{ "func f():\n\tvar s: String\n\treturn s.nope()", "The method \"nope\" isn't declared on base \"String\"." },
		{ "func f():\n\treturn nowhere", "The identifier \"nowhere\" isn't declared in the current scope." },
		{ "var m\nstatic func f():\n\treturn m", "Can't access member variable (\"m\") from a static function." },
		{ "const K = 1\nfunc f():\n\tK = 2", "Can't assign a new value to a constant." },
		{ "func f():\n\tvar s: String\n\tmatch s:\n\t\t1: pass", "The pattern type (int) isn't compatible with the type of the value to match (String)." },
		{ "var x setget set_x\nfunc set_x(a, b): pass", "The setter function needs to receive exactly 1 argument. See \"set_x()\" definition at line 2." },
		{ "var x: int setget set_x\nfunc set_x(a: String): pass", "The setter argument's type (String) doesn't match the variable's type (int). See \"set_x()\" definition at line 2." },
		{ "var x setget , get_x\nfunc get_x(a): return 1", "The getter function can't receive arguments. See \"get_x()\" definition at line 2." },
		{ "var x setget set_x\nstatic func set_x(a): pass", "The setter can't be a static function. See \"set_x()\" definition at line 2." },
		{ "var x: Unknown", "The identifier \"Unknown\" isn't a valid type (not a script or class), or couldn't be found on base \"self\"." },
	};
	for (const Case &c : refused) {
		EXPECT_EQ(message_of(parse_and_dump(c.source)), c.expected) << c.source;
	}

	// Written types name classes of the file; a yielding function is untyped for its callers.
	ZVScriptParser parser;
	// The type Inner is written after the class it names, and f() declares int but contains a
	// yield. The checks below read the types from the tree, as the yield flag has no place in the
	// dump.
	ASSERT_EQ(parser.parse(from_utf8("class Inner:\n\tvar v = 1\nvar i: Inner\nfunc f() -> int:\n\tyield()\n\treturn 1\n")), OK);
	const P::ClassNode *root = static_cast<const P::ClassNode *>(parser.get_parse_tree());
	// The annotation must resolve to a class of this file and not to a native or built-in type.
	EXPECT_EQ(root->variables[0].data_type.kind, P::DataType::CLASS);
	EXPECT_EQ(root->variables[0].data_type.to_string(), "Inner");
	EXPECT_FALSE(root->functions[0]->return_type.has_type);
	EXPECT_TRUE(root->functions[0]->return_type.may_yield);
}

// Members and functions of a script compiled before keep their declared types for the
// scripts that use it.
TEST_F(ZVScriptParserTest, CompiledScriptsLendTheirDeclaredTypes) {
	// This script is compiled for real, in contrast to the sources that are only parsed. It offers
	// typed and untyped members, an instance method, a static method and one with a default
	// argument.
	Ref<ZVScript> other;
	other.create_new();
	other->set_source_code(from_utf8("extends Reference\nvar count: int = 1\nvar ratio: float = 0.5\nvar loose = 1\n"
									 "func name() -> String:\n\treturn \"o\"\nstatic func make() -> int:\n\treturn 2\n"
									 "func take(a: int, b: String = \"\") -> Node:\n\treturn null\n"));
	// Reloading compiles the source. Going on after a failure would register a script without the
	// members that the rows below depend on.
	ASSERT_EQ(other->reload(), OK);
	// Makes the script reachable under the name Other in the sources parsed below. The entry is
	// global and outlives this test unless it is removed again, so the checks up to the removal
	// use EXPECT, which doesn't leave the function early.
	ZVScriptLanguage::get_singleton()->add_named_global_constant("Other", other);

	// "count" is an int and is taken as it is. "ratio" is a float, so the assignment is wrapped in
	// a conversion to int. "loose" has no declared type, even though it starts as 1, and may
	// therefore be assigned to a String unchecked. make() is static and is called on the script
	// without an instance.
	const Case accepted[] = {
		{ "func f():\n\tvar n: int = Other.new().count\n\treturn n", "var n: int; (= n (. (call Other new) count)); return n" },
		{ "func f():\n\tvar n: int = Other.new().ratio\n\treturn n",
				"var n: int; (= n (call builtin:convert (. (call Other new) ratio) int:2)); return n" },
		{ "func f():\n\tvar s: String = Other.new().loose\n\treturn s", "var s: String; (= s (. (call Other new) loose)); return s" },
		{ "func f():\n\tvar n: int = Other.make()\n\treturn n", "var n: int; (= n (call Other make)); return n" },
	};
	for (const Case &c : accepted) {
		EXPECT_EQ(parse_function_body(c.source), c.expected) << c.source;
	}
	// Mirrors of the accepted rows with declared types that don't fit. take(1) leaves out the
	// second argument, which has a default, so the refusal is about the returned Node and not
	// about the argument count.
	const Case refused[] = {
		{ "func f():\n\tvar s: String = Other.new().count", "The assigned value type (int) doesn't match the variable's type (String)." },
		{ "func f():\n\tvar n: int = Other.new().name()", "The assigned value type (String) doesn't match the variable's type (int)." },
		{ "func f():\n\tvar n: int = Other.new().take(1)", "The assigned value type (Node) doesn't match the variable's type (int)." },
	};
	for (const Case &c : refused) {
		EXPECT_EQ(message_of(parse_and_dump(c.source)), c.expected) << c.source;
	}
	// Takes the global name back out, so that "Other" is unknown again to scripts parsed by later
	// tests.
	ZVScriptLanguage::get_singleton()->remove_named_global_constant("Other");
}

// Calls the compatibility rule directly with types built by hand, along with the names such types
// show in messages. The types are copies of one another with one field changed, so has_type and
// kind carry over from the one copied.
TEST_F(ZVScriptParserTest, TypeCompatibilityAndTexts) {
	ZVScriptParser parser;
	// Left as constructed: without has_type it stands for a value about which nothing is known.
	P::DataType untyped;
	P::DataType int_type;
	int_type.has_type = true;
	int_type.kind = P::DataType::BUILTIN;
	int_type.builtin_type = Variant::INT;
	P::DataType float_type = int_type;
	float_type.builtin_type = Variant::REAL;
	P::DataType null_type = int_type;
	null_type.builtin_type = Variant::NIL;
	// The built-in object type, as opposed to node_type below, which names a particular native
	// class. The table at the end shows that the two treat null differently.
	P::DataType object_builtin = int_type;
	object_builtin.builtin_type = Variant::OBJECT;
	P::DataType node_type;
	node_type.has_type = true;
	node_type.kind = P::DataType::NATIVE;
	node_type.native_type = "Node";
	// A meta type describes the class itself used as a value, not an instance of it. That is why
	// it shows a different name from node_type.
	P::DataType meta_native = node_type;
	meta_native.is_meta_type = true;

	EXPECT_EQ(untyped.to_string(), "var");
	EXPECT_EQ(null_type.to_string(), "null");
	EXPECT_EQ(node_type.to_string(), "Node");
	EXPECT_EQ(meta_native.to_string(), "ZVScriptNativeClass");

	// Classes of the file: the unnamed top class shows as "self", a class used as a value
	// as "ZVScript".
	ASSERT_EQ(parser.parse(from_utf8("class Inner:\n\tpass\n")), OK);
	// The types built below store a non-const class pointer, and the parser hands out a const
	// tree. Nothing is written through the pointer. Those types refer to nodes of this parser, so
	// it must not parse again before the test ends.
	P::ClassNode *root = const_cast<P::ClassNode *>(static_cast<const P::ClassNode *>(parser.get_parse_tree()));
	P::DataType self_type;
	self_type.has_type = true;
	self_type.kind = P::DataType::CLASS;
	self_type.class_type = root;
	// Starts from self_type and only swaps the class node, which leaves it a class type of this
	// file.
	P::DataType inner_type = self_type;
	inner_type.class_type = root->subclasses[0];
	P::DataType inner_meta = inner_type;
	inner_meta.is_meta_type = true;
	EXPECT_EQ(self_type.to_string(), "self");
	EXPECT_EQ(inner_type.to_string(), "Inner");
	EXPECT_EQ(inner_meta.to_string(), "ZVScript");
	// A native value never fits a class of the file; null fits any object type.
	EXPECT_FALSE(parser._is_type_compatible(inner_type, node_type, true));
	EXPECT_TRUE(parser._is_type_compatible(inner_type, null_type));
	// A class of the file fits its own type and that of its bases, not another class's.
	EXPECT_TRUE(parser._is_type_compatible(inner_type, inner_type));
	// The order of arguments matters: the first is the type that receives, the second that of the
	// value. The outer class doesn't derive from Inner, so it can't stand in for one.
	EXPECT_FALSE(parser._is_type_compatible(inner_type, self_type));

	// One row per rule, as receiving type, value type, whether implicit conversion is allowed, and
	// the expected answer. Pointers are stored so that the rows use the types above without
	// copying them.
	struct Pair {
		const P::DataType *container;
		const P::DataType *expression;
		bool implicit;
		bool compatible;
	} pairs[] = {
		{ &untyped, &int_type, false, true },
		{ &float_type, &int_type, false, false },
		{ &float_type, &int_type, true, true },
		{ &int_type, &float_type, true, true },
		{ &object_builtin, &null_type, true, true },
		{ &object_builtin, &null_type, false, false },
		{ &node_type, &null_type, false, true },
		{ &node_type, &int_type, true, false },
		{ &int_type, &node_type, true, false },
	};
	for (const Pair &p : pairs) {
		// With implicit conversion int and float fit each other both ways, matching the convert
		// calls in StaticTypeChecks. Without it a float doesn't take an int. The names are
		// streamed as raw pointers into temporary buffers, which is valid because those
		// temporaries last until the end of the full statement.
		EXPECT_EQ(parser._is_type_compatible(*p.container, *p.expression, p.implicit), p.compatible)
				<< p.container->to_string().utf8().get_data() << " <- " << p.expression->to_string().utf8().get_data();
	}
}
