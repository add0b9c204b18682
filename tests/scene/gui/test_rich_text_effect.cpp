// Character effects of rich text: the typed parameter words (checked against pcre2test
// for the patterns themselves), the transform's defaults, the effect list and its
// re-reading of the markup, tag names, the script call and what the drawing takes back
// from it.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/node_path.h"
#include "tests/core/python_runner.h"
#include "tests/scene/gui/rich_text_markup_test_support.h"
#include "tests/test_utils.h"

namespace {

// Checks the effects a label runs on the characters of its rich text, from the parameter words in
// the markup to the glyphs drawn. The parsing tests compare text: each value is printed behind its
// type, so a real 5 and the word "5" cannot pass for each other. The list tests watch the item
// tree change as effects come and go. The drawing tests give an effect's script a lambda, set the
// markup, call draw() and then read the glyph log, so lambda and markup must be in place before
// the draw. Two tests take their expected values from outside, from pcre2test and python's
// colorsys.
std::string value_text(const Variant &p_value) {
	switch (p_value.get_type()) {
		case Variant::INT:
			return "int:" + std::to_string(int(p_value));
		case Variant::REAL:
			return "real:" + std::string(String(p_value).utf8().get_data());
		case Variant::BOOL:
			return p_value.operator bool() ? "bool:true" : "bool:false";
		case Variant::COLOR:
			// The alpha digits come first here, so "#f80" prints as ffff8800.
			return "color:" + std::string(Color(p_value).to_html(true).utf8().get_data());
		case Variant::NODE_PATH:
			return "path:" + std::string(String(NodePath(p_value)).utf8().get_data());
		case Variant::STRING:
			return "text:" + std::string(String(p_value).utf8().get_data());
		case Variant::ARRAY: {
			const Array a = p_value;
			std::string out = "[";
			// Elements are printed by the same function, so a list of mixed kinds shows the type
			// of each one: "[real:1 text:x]".
			for (int i = 0; i < a.size(); i++) {
				out += (i ? " " : "") + value_text(a[i]);
			}
			return out + "]";
		}
		default:
			return "other";
	}
}

// Pairs appear in the order of keys(), so the expected strings check the order of the words as
// well as their values: "a=real:1; b=bool:true".
std::string dictionary_text(const Dictionary &p_dict) {
	std::string out;
	const Array keys = p_dict.keys();
	for (int i = 0; i < keys.size(); i++) {
		out += (i ? "; " : "") + std::string(String(keys[i]).utf8().get_data()) + "=" + value_text(p_dict.get(keys[i]));
	}
	return out;
}

Vector<String> words(const std::vector<std::string> &p_words) {
	Vector<String> out;
	for (const std::string &w : p_words) {
		out.push_back(String::utf8(w.c_str()));
	}
	return out;
}

class RichTextEffectTest : public RichTextMarkupFixture {
protected:
	// Gives each logged glyph as "character@x,y" in drawing order. The character is cut to one
	// char, so this suits ASCII text only, and the casts drop any fraction of the pen position: a
	// pen at 8.7 would read as 8.
	std::string pens() const {
		std::string out;
		for (const DrawnGlyph &g : log->glyphs) {
			out += (out.empty() ? "" : " ") + std::string(1, char(g.character)) + "@" + std::to_string(int(g.pen.x)) + "," +
					std::to_string(int(g.pen.y));
		}
		return out;
	}
};

} // namespace

TEST_F(RichTextEffectTest, ParameterWordsBecomeTypedValues) {
	struct Case {
		std::vector<std::string> words;
		const char *result;
	};
	// A word counts only with exactly one "=" and something after it, though the key may be empty.
	// Empty list parts are skipped, and a list left with one value becomes that value:
	// "on=1,true\n" loses its second part and gives a plain real. A repeated key takes the last
	// value but keeps its first place. Eight hex digits fit neither colour form and stay text.
	const Case cases[] = {
		{ { "freq=5" }, "freq=real:5" },
		{ { "tint=#ff8800" }, "tint=color:ffff8800" },
		{ { "tint=#f80" }, "tint=color:ffff8800" },
		{ { "tint=#ff8800aa" }, "tint=text:#ff8800aa" },
		{ { "target=$Sprite" }, "target=path:Sprite" },
		{ { "on=true", "off=false" }, "on=bool:true; off=bool:false" },
		{ { "on=True" }, "on=text:True" },
		{ { "speeds=1,2,3" }, "speeds=[real:1 real:2 real:3]" },
		{ { "speeds=1,,2" }, "speeds=[real:1 real:2]" },
		{ { "speeds=1" }, "speeds=real:1" },
		{ { "a=b=c", "a=", "plain", "b=,," }, "" },
		{ { "=5" }, "=real:5" },
		{ { "offset=-5", "ratio=1.25", "dot=1." }, "offset=real:-5; ratio=real:1.25; dot=text:1." },
		{ { "name=ghost", "x=1", "name=wraith" }, "name=text:wraith; x=real:1" },
		// A number is an optional minus, digits and a fraction: nothing else may lead it.
		{ { "n=x5", "m=+5", "k=--5" }, "n=text:x5; m=text:+5; k=text:--5" },
		// "$" also matches before a final line feed: such a value is neither true nor
		// false and is left out.
		{ { "on=true\n" }, "" },
		{ { "on=1,true\n" }, "on=real:1" },
		{ { "mixed=#fff,$a/b,false,x" }, "mixed=[color:ffffffff path:a/b bool:false text:x]" },
	};
	RTL *l = label();
	for (const Case &c : cases) {
		EXPECT_EQ(dictionary_text(l->parse_expressions_for_values(words(c.words))), c.result) << c.words[0];
	}
}

TEST_F(RichTextEffectTest, PatternsAgreeWithPcre2test) {
	// The order matters: a pattern's index is compared below with the number of the engine's value
	// kind, so moving a pattern would break the comparison.
	const char *patterns[] = { "^#([A-Fa-f0-9]{6}|[A-Fa-f0-9]{3})$", "^\\$", "^(true|false)$", "^-?\\d+(\\.\\d+)?$" };
	// Subjects without spaces or backslashes, which pcre2test would read as its own; a
	// line feed is written as its escape.
	const std::vector<std::string> subjects = { "#fff", "#FfA", "#ff8800", "#ff8800aa", "#ggg", "fff", "$", "$a", "x$",
		"true", "false", "True", "truefalse", "5", "-5", "+5", "x5", "1.", "1.25", "-0.5", ".5", "--5", "5x", "true\\n",
		"5\\n", "abc" };
	// Each pattern is followed by all the subjects. The empty line ends its list; without it
	// pcre2test would take the next pattern for another subject.
	std::string input;
	for (const char *p : patterns) {
		input += std::string("/") + p + "/\n";
		for (const std::string &s : subjects) {
			input += s + "\n";
		}
		input += "\n";
	}
	std::string output;
	ASSERT_TRUE(run_python("import subprocess, sys\n"
						   "r = subprocess.run(['/usr/bin/pcre2test', '-q'], input=sys.stdin.read(), capture_output=True, text=True)\n"
						   "sys.stdout.write(r.stdout)\n",
			input, output));
	// The first pattern a subject matches gives its kind, as the engine decides.
	std::vector<std::vector<bool>> matched(subjects.size(), std::vector<bool>(4, false));
	// The output echoes each pattern and each subject, followed by " 0:" and the matched text, or
	// by "No match". Lines for captured groups, such as " 1:", also start with a space and are
	// passed over.
	std::istringstream lines(output);
	std::string line;
	int pattern = -1;
	int subject = -1;
	while (std::getline(lines, line)) {
		if (!line.empty() && line[0] == '/') {
			pattern++;
			// Every pattern is tried on the same subjects, so counting starts again; the echo of
			// the first one brings the index to 0.
			subject = -1;
		} else if (line.compare(0, 3, " 0:") == 0) {
			// A result must follow the echo of its subject, or the index would still be -1.
			ASSERT_GE(subject, 0);
			matched[subject][pattern] = true;
		} else if (line != "No match" && !line.empty() && line[0] != ' ') {
			subject++;
		}
	}
	// Four patterns echoed leave the index at 3; anything else means the output was not read as
	// expected.
	ASSERT_EQ(pattern, 3) << output;
	for (size_t i = 0; i < subjects.size(); i++) {
		std::string s = subjects[i];
		const size_t esc = s.find("\\n");
		// pcre2test was given the two characters of the escape, while the engine needs the real
		// line feed.
		if (esc != std::string::npos) {
			s.replace(esc, 2, "\n");
		}
		int expected = RICH_TEXT_VALUE_TEXT;
		// Going down from the last pattern leaves the lowest matching index in place. "-0.5"
		// matches only pattern 3 and expects 3; "5x" matches none and stays text.
		for (int p = 3; p >= 0; p--) {
			if (matched[i][p]) {
				expected = p;
			}
		}
		EXPECT_EQ(int(rich_text_value_kind(String::utf8(s.c_str()))), expected) << subjects[i];
	}
}

TEST_F(RichTextEffectTest, NewTransformDefaults) {
	Ref<CharFXTransform> t;
	t.create_new();
	EXPECT_EQ(t->get_relative_index(), 0u);
	EXPECT_EQ(t->get_absolute_index(), 0u);
	EXPECT_TRUE(t->is_visible());
	EXPECT_EQ(t->get_offset(), Vector2());
	EXPECT_EQ(t->get_color(), Color(0, 0, 0, 1));
	EXPECT_EQ(t->get_character(), 0);
	EXPECT_EQ(t->get_elapsed_time(), 0.0f);
	EXPECT_EQ(t->get_environment().size(), 0);
	// The environment is shared, not copied.
	Dictionary env;
	t->set_environment(env);
	env["k"] = 1;
	EXPECT_EQ(t->get_environment().size(), 1);
}

TEST_F(RichTextEffectTest, EffectListKeepsAPlacePerValue) {
	RTL *l = label();
	Ref<RichTextEffect> ghost = effect("ghost");
	Array values;
	values.push_back(ghost);
	values.push_back(5);
	values.push_back(Variant());
	values.push_back(Variant(static_cast<const Object *>(l))); // An object, but no effect.
	l->set_effects(values);
	const Array back = l->get_effects();
	ASSERT_EQ(back.size(), 4);
	EXPECT_EQ(back[0].get_validated_object(), ghost.ptr());
	// Values that are not effects come back as null objects rather than being dropped, so the
	// ghost keeps index 0 and the list its length of 4.
	for (int i = 1; i < 4; i++) {
		EXPECT_EQ(back[i].get_type(), Variant::OBJECT) << i;
		EXPECT_EQ(back[i].get_validated_object(), nullptr) << i;
	}
	// A value that is no effect adds no place here, unlike in set_effects, while the same effect
	// installed twice takes two: 4 + 2 = 6.
	l->install_effect(5);
	EXPECT_EQ(l->get_effects().size(), 4);
	l->install_effect(ghost);
	l->install_effect(ghost);
	EXPECT_EQ(l->get_effects().size(), 6);
}

TEST_F(RichTextEffectTest, TagNamesAndTheScriptCall) {
	Ref<RichTextEffect> bare;
	bare.create_new();
	Ref<CharFXTransform> t;
	t.create_new();
	EXPECT_EQ(bare->get_bbcode_name().get_type(), Variant::NIL);
	EXPECT_FALSE(bare->process_effect(t));

	EffectTestScript *script = nullptr;
	Ref<RichTextEffect> named = effect("spooky", &script);
	EXPECT_EQ(named->get_bbcode_name(), Variant(String("spooky")));
	EXPECT_FALSE(named->process_effect(t)); // No method: nil, not a bool.
	// An integer 1 is not taken for true: only a bool result counts.
	script->process = [](CharFXTransform *) { return Variant(1); };
	EXPECT_FALSE(named->process_effect(t));
	// A new transform has character 0, so this comparison returns a true bool.
	script->process = [](CharFXTransform *p_t) { return Variant(p_t->get_character() == 0); };
	EXPECT_TRUE(named->process_effect(t));

	// The lookup takes the first matching effect and compares values: a number never
	// equals the tag's word.
	RTL *l = label();
	// From here script points to the script of the numbered effect; the one of "spooky" keeps its
	// lambda.
	Ref<RichTextEffect> numbered = effect(nullptr, &script);
	script->has_bbcode = true;
	script->bbcode = 7;
	Ref<RichTextEffect> second = effect("spooky");
	Array list;
	list.push_back(numbered);
	list.push_back(Variant());
	list.push_back(named);
	list.push_back(second);
	l->set_effects(list);
	l->append_bbcode("[spooky freq=5 tint=#f00]x[/spooky][7]y[/7]");
	// "[7]" stays text because the integer 7 differs from the word "7". The null entry in the list
	// does not stop the search from reaching "spooky".
	EXPECT_EQ(items(l), "CUSTOM[T(x)] T([7]y[/7])");
	const RTL::ItemCustomFX *fx = static_cast<const RTL::ItemCustomFX *>(l->get_main_frame()->first_child);
	// Two effects carry the tag "spooky"; the earlier one in the list must win.
	EXPECT_EQ(fx->effect, named);
	EXPECT_EQ(dictionary_text(fx->fx_transform->get_environment()), "freq=real:5; tint=color:ffff0000");
	EXPECT_TRUE(l->is_processing_internal());
	l->parse_bbcode("[ghost]x[/ghost]");
	EXPECT_EQ(items(l), "T([ghost]x[/ghost])");
}

// An unknown tag is kept as literal text, so the item tree shows whether the stored markup was
// read again after each change of the list.
TEST_F(RichTextEffectTest, ChangingTheListReadsTheStoredMarkupAgain) {
	RTL *l = label();
	l->set_use_bbcode(true);
	l->set_bbcode("[ghost]x[/ghost]");
	EXPECT_EQ(items(l), "T([ghost]x[/ghost])");
	l->install_effect(effect("ghost"));
	EXPECT_EQ(items(l), "CUSTOM[T(x)]");
	l->set_effects(Array());
	EXPECT_EQ(items(l), "T([ghost]x[/ghost])");
	// Without markup in use nothing is read again.
	l->set_use_bbcode(false);
	l->install_effect(effect("ghost"));
	EXPECT_EQ(items(l), "T([ghost]x[/ghost])");
}

TEST_F(RichTextEffectTest, DrawingTakesBackWhatTheScriptLeft) {
	RTL *l = label(Rect2(0, 0, 200, 100));
	EffectTestScript *script = nullptr;
	Ref<RichTextEffect> ghost = effect("ghost", &script);
	l->install_effect(ghost);
	std::vector<std::string> calls;
	// The character is logged before it is changed, so the calls show what the script received.
	script->process = [&](CharFXTransform *p_t) {
		calls.push_back(std::to_string(p_t->get_relative_index()) + "/" + std::to_string(p_t->get_absolute_index()) + " " +
				std::string(1, char(p_t->get_character())));
		if (p_t->get_character() == 'b') {
			p_t->set_character('B');
			p_t->set_color(Color(1, 0, 0, 1));
			// The shift is added to the offset already there, so that of an outer effect would not
			// be lost.
			p_t->set_offset(p_t->get_offset() + Vector2(1, 2));
		}
		if (p_t->get_character() == 'c') {
			p_t->set_visibility(false);
		}
		return Variant(true);
	};
	l->append_bbcode("z[ghost]abcd[/ghost]");
	draw();
	// Glyphs are 8 wide on a baseline of 12. "b" would stand at 16,12 and its offset of 1,2 moves
	// it to 17,14 without pushing the later ones.
	EXPECT_EQ(pens(), "z@0,12 a@8,12 B@17,14 d@24,12"); // c hidden, d takes its place.
	EXPECT_EQ(log->glyphs[2].color, Color(1, 0, 0, 1));
	ASSERT_EQ(calls.size(), 4u);
	EXPECT_EQ(calls[0], "0/1 a");
	// The hidden "c" gives up its room but still counts, so "d" has index 3 within the tag and 4
	// in the text, where "z" comes first.
	EXPECT_EQ(calls[3], "3/4 d");

	// A false result stops the scripted effects for the rest of the text item only.
	calls.clear();
	script->process = [&](CharFXTransform *p_t) {
		calls.push_back(std::string(1, char(p_t->get_character())));
		return Variant(false);
	};
	l->parse_bbcode("[ghost]ab[color=red]cd[/color][/ghost]");
	draw();
	// The colour tag splits the text into the items "ab" and "cd". "b" and "d" are skipped, and
	// the script is asked again at "c".
	EXPECT_EQ(calls, (std::vector<std::string>{ "a", "c" }));
}

TEST_F(RichTextEffectTest, ADoNothingEffectLeavesTheOuterOffsetsAlone) {
	RTL *l = label(Rect2(0, 0, 200, 100));
	EffectTestScript *script = nullptr;
	l->install_effect(effect("ghost", &script));
	script->process = [](CharFXTransform *) { return Variant(true); };
	l->append_bbcode("[tornado radius=4]x[/tornado]");
	draw();
	// The tornado is drawn first without the script to get the reference. With the baseline at 12
	// and a radius of 4 the pen is at 16; an offset lost on the way through the script would give
	// 12, one applied twice 20.
	const std::string alone = pens();
	l->parse_bbcode("[ghost][tornado radius=4]x[/tornado][/ghost]");
	draw();
	EXPECT_EQ(pens(), alone);
	EXPECT_EQ(alone, "x@0,16"); // The tornado at x 0 moves the glyph down by its radius.
}

TEST_F(RichTextEffectTest, EnvironmentChangesStayForLaterCharacters) {
	RTL *l = label(Rect2(0, 0, 200, 100));
	EffectTestScript *script = nullptr;
	l->install_effect(effect("count", &script));
	script->process = [](CharFXTransform *p_t) {
		// The dictionary is a shared handle, so writing to this local one changes the environment
		// kept by the tag's item, with no need to set it back.
		Dictionary env = p_t->get_environment();
		env["seen"] = int(env.has("seen") ? int(env["seen"]) : 0) + 1;
		return Variant(true);
	};
	l->append_bbcode("[count start=1]abc[/count]");
	draw();
	l->update();
	draw();
	const RTL::ItemCustomFX *fx = static_cast<const RTL::ItemCustomFX *>(l->get_main_frame()->first_child);
	// Three characters in two draws make 6 calls; the count goes on across draws because the item
	// and its environment live on.
	EXPECT_EQ(int(fx->fx_transform->get_environment()["seen"]), 6);
	EXPECT_EQ(dictionary_text(fx->fx_transform->get_environment()), "start=real:1; seen=int:6");
}

TEST_F(RichTextEffectTest, AScriptUnderARainbowSeesColorsysColours) {
	// The script records the colour each character reaches it with; python3's colorsys
	// computes the same hue-sector colours from the characters' positions.
	RTL *l = label(Rect2(0, 0, 200, 100));
	EffectTestScript *script = nullptr;
	l->install_effect(effect("record", &script));
	std::vector<Color> seen;
	script->process = [&](CharFXTransform *p_t) {
		seen.push_back(p_t->get_color());
		return Variant(true);
	};
	// 25 letters of 8 fill the label's width of 200 exactly, so letter i stands at x = i * 8, the
	// position the python formula uses. For i = 1 the hue is 8 / 50 * 1.3 = 0.208.
	l->append_bbcode("[record][rainbow sat=0.7 val=0.9 freq=1.3]abcdefghijklmnopqrstuvwxy[/rainbow][/record]");
	draw();
	ASSERT_EQ(seen.size(), 25u);
	std::string expected;
	ASSERT_TRUE(run_python("import colorsys\n"
						   "for i in range(25):\n"
						   "    r, g, b = colorsys.hsv_to_rgb(((i * 8) / 50.0 * 1.3) % 1.0, 0.7, 0.9)\n"
						   "    print('%.5f %.5f %.5f' % (r, g, b))\n",
			"", expected));
	std::istringstream lines(expected);
	for (size_t i = 0; i < seen.size(); i++) {
		float r = 0, g = 0, b = 0;
		ASSERT_TRUE(bool(lines >> r >> g >> b)) << expected;
		// The expected numbers are rounded to five decimals and the engine works in floats, so a
		// small tolerance is needed.
		EXPECT_NEAR(seen[i].r, r, 2e-5) << i;
		EXPECT_NEAR(seen[i].g, g, 2e-5) << i;
		EXPECT_NEAR(seen[i].b, b, 2e-5) << i;
		EXPECT_EQ(seen[i].a, 1.0f) << i;
	}
}

TEST_F(RichTextEffectTest, AnEffectCannotChangeItsLabelWhileItDraws) {
	// The script would free or grow the items and lines being walked: every change is
	// refused with a report, and the label stays as it was.
	RTL *l = label(Rect2(0, 0, 200, 100));
	EffectTestScript *script = nullptr;
	l->install_effect(effect("meddle", &script));
	// Each call would change the item tree or its lines in its own way, so both adding and
	// removing are tried from inside the draw.
	script->process = [&](CharFXTransform *) {
		l->clear();
		l->add_text("more\nlines");
		l->push_bold();
		l->parse_bbcode("[b]new[/b]");
		l->remove_line(0);
		return Variant(true);
	};
	l->append_bbcode("a[meddle]xy[/meddle]b");
	const std::string before = items(l);
	// Capturing starts after the markup is set, so the reports come from the draw.
	ReportCapture capture;
	draw();
	EXPECT_EQ(items(l), before);
	EXPECT_TRUE(capture.has_condition("Condition \"drawing\" is true."));
	// All four glyphs are drawn at their usual steps of 8, so the refused calls did not cut the
	// walk short.
	EXPECT_EQ(pens(), "a@0,12 x@8,12 y@16,12 b@24,12");
	// Outside the drawing the same calls work.
	script->process = nullptr;
	l->clear();
	l->add_text("c");
	EXPECT_EQ(items(l), "T(c)");
}
