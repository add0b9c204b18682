// RichTextLabel markup: the tags and the item trees they build, literal text for what is
// no tag, closing rules, colours, effect parameters, images and fonts from paths (only
// project and user files of the right recorded type, checked before anything is opened),
// table and image limits, refused pushes, the stored markup and when it is read.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "tests/scene/gui/rich_text_markup_test_support.h"
#include "tests/test_utils.h"

namespace {

// Answers for the paths it was told of, with their recorded types, and counts what it
// really opens.
class MarkupRecordingLoader : public ResourceFormatLoader {
	ZARVO_CLASS(MarkupRecordingLoader, ResourceFormatLoader);

public:
	std::vector<std::string> opened;
	std::vector<std::pair<String, String>> types;
	std::function<Ref<Resource>(const String &)> make;

	bool recognize_path(const String &p_path, const String &) const override { return p_path.ends_with(".rec"); }
	String get_resource_type(const String &p_path) const override {
		for (const auto &t : types) {
			if (t.first == p_path) {
				return t.second;
			}
		}
		return String();
	}
	bool handles_type(const String &) const override { return true; }
	Ref<Resource> load(const String &p_path, const String &, Error *r_error) override {
		opened.push_back(p_path.utf8().get_data());
		if (r_error) {
			*r_error = OK;
		}
		return make(get_resource_type(p_path));
	}
};

class RichTextBBCodeTest : public RichTextMarkupFixture {
protected:
	static void SetUpTestSuite() {
		RichTextMarkupFixture::SetUpTestSuite();
		MarkupRecordingLoader::register_class_entry();
	}
	RTL *markup(const char *p_text) {
		if (!shared) {
			shared = label(Rect2(0, 0, 200, 100));
		}
		// Clearing frees what the last markup loaded, so nothing stays cached.
		shared->parse_bbcode(String::utf8(p_text));
		return shared;
	}
	RTL *shared = nullptr;
};

} // namespace

TEST_F(RichTextBBCodeTest, TagsBuildTheTreeAScriptWould) {
	struct Case {
		const char *markup;
		const char *tree;
		const char *text;
	};
	const Case cases[] = {
		{ "a[b]b[/b]c", "T(a) F:b[T(b)] T(c)", "abc" },
		{ "[b][i]x[/i][/b]", "F:b[F:bi[T(x)]]", "x" },
		{ "[i][b]x[/b][/i]", "F:i[F:bi[T(x)]]", "x" },
		{ "[code]m[/code][u]u[/u][s]s[/s]", "F:code[T(m)] U[T(u)] S[T(s)]", "mus" },
		// Not tags: the "[" is text and the rest is read again.
		{ "[foo]x[/foo]", "T([foo]x[/foo])", "[foo]x[/foo]" },
		{ "[B]x[/B]", "T([B]x[/B])", "[B]x[/B]" },
		{ "[b x]y", "T([b x]y)", "[b x]y" },
		{ "x[", "T(x[)", "x[" },
		{ "x[b", "T(x[b)", "x[b" },
		{ "[]", "T([])", "[]" },
		{ "[/b]x", "T([/b]x)", "[/b]x" },
		{ "[[b]x", "T([) F:b[T(x)]", "[x" },
		// A closing tag that is not the newest shows whole; the flags already follow it.
		{ "[b]a[/i]b[/b]", "F:b[T(a[/i]b)]", "a[/i]b" },
		{ "[b]a[/i][i]c[/i][/b]", "F:b[T(a[/i]) F:i[T(c)]]", "a[/i]c" },
		{ "[url]page_two[/url]", "M:page_two[T(page_two)]", "page_two" },
		{ "[url=page two]Next[/url]", "M:page two[T(Next)]", "Next" },
		{ "[url]a[b]c[/b][/url]", "M:a[T(a) F:b[T(c)]]", "ac" },
		{ "[center]c[/center][right]r[/right][fill]f[/fill]", "A:1[T(c)] A:2[T(r)] A:3[T(f)]", "crf" },
		{ "[ul]d[/ul][ol]n[/ol]", "L:2[T(d)] L:0[T(n)]", "dn" },
		{ "[indent][indent]x[/indent][/indent][indent]y", "I:1[I:2[T(x)]] I:1[T(y)]", "\t\tx\ty" },
		{ "[table=0][cell]x[/cell][/table]", "TB:1[CELL[T(x)]]", "x" },
		{ "[table=2][cell=3]a[/cell][cell]b[/cell][/table]", "TB:2[CELL[T(a)] CELL[T(b)]]", "ab" },
		{ "a\nb", "T(a) N T(b)", "a\nb" },
		// A refused push opens nothing: its closing tag is text and closes nothing else.
		{ "[b][cell]x[/cell]y[/b]", "F:b[T(x[/cell]y)]", "x[/cell]y" },
		{ "[table=1][b]x[/b][cell]y[/cell][/table]", "TB:1[CELL[T(y)]]", "y" },
		{ "[fade]x[/fade]", "FADE[T(x)]", "x" },
		{ "[wave amp=5]w[/wave]z", "WAVE[T(w)] T(z)", "wz" },
		{ "[img]res://missing.png[/img]after", "T(after)", "after" },
		// An image opens no item, so its closing tag closes none either.
		{ "[b][img]res://missing.png[/img]x[/b]y", "F:b[T(x)] T(y)", "xy" },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		RTL *l = markup(c.markup);
		EXPECT_EQ(items(l), c.tree) << c.markup;
		EXPECT_EQ(str(l->get_text()), c.text) << c.markup;
	}
}

TEST_F(RichTextBBCodeTest, LiteralPiecesReachAddTextInOrder) {
	// Every piece of an unknown tag merges into one text item; what stays open after a
	// call goes on receiving content.
	RTL *l = markup("[foo]x[/foo]");
	EXPECT_EQ(items(l), "T([foo]x[/foo])");
	l->clear();
	l->append_bbcode("[b]x");
	l->append_bbcode("y[/b]");
	EXPECT_EQ(items(l), "F:b[T(xy[/b])]");
	// The second call does not know the first call's bold: its italic is plain italic.
	l->clear();
	l->append_bbcode("[b]x");
	l->append_bbcode("[i]y");
	EXPECT_EQ(items(l), "F:b[T(x) F:i[T(y)]]");
}

TEST_F(RichTextBBCodeTest, ColoursByCodeAndName) {
	struct Case {
		const char *markup;
		const char *color;
	};
	const Case cases[] = {
		{ "[color=#ff0000]", "ff0000" },
		{ "[color=red]", "ff0000" },
		{ "[color=#f00]", "ff0000" },
		{ "[color=#80ff0000]", "ff0000" },
		{ "[color=silver]", "bfbfbf" },
		{ "[color=green]", "008000" },
		{ "[color=Red]", "ffffff" }, // Names are case-sensitive: the theme's colour.
		{ "[color=ff0000]", "ffffff" },
		{ "[color=]", "ffffff" },
	};
	for (const Case &c : cases) {
		RTL *l = markup(c.markup);
		EXPECT_EQ(items(l), std::string("C:#") + c.color) << c.markup;
	}
	ReportCapture capture;
	RTL *l = markup("[color=#ggg]");
	EXPECT_EQ(items(l), "C:#000000");
	EXPECT_GE(capture.count(), 1u);
}

TEST_F(RichTextBBCodeTest, EffectParametersAndProcessing) {
	RTL *l = markup("[fade]a[/fade][fade start=4 length=14]b[/fade][fade length=3 length=7]c[/fade]");
	const RTL::Item *fx = l->get_main_frame()->first_child;
	auto fade = [](const RTL::Item *p) { return static_cast<const RTL::ItemFade *>(p); };
	EXPECT_EQ(fade(fx)->start_index, 0);
	EXPECT_EQ(fade(fx)->length, 10);
	EXPECT_EQ(fade(fx->next_sibling)->start_index, 4);
	EXPECT_EQ(fade(fx->next_sibling)->length, 14);
	EXPECT_EQ(fade(fx->next_sibling->next_sibling)->length, 7);
	EXPECT_FALSE(l->is_processing_internal()); // A fade is not animated.

	l->parse_bbcode("[wave amp=50 freq=2]w[/wave][shake rate=5 level=10]s[/shake][tornado radius=3]t[/tornado]"
					"[rainbow sat=0.5 val=0.25 freq=4 x=1]r[/rainbow][shake]d[/shake]");
	EXPECT_EQ(items(l), "WAVE[T(w)] SHAKE[T(s)] TORNADO[T(t)] RAINBOW[T(r)] SHAKE[T(d)]");
	const RTL::Item *c = l->get_main_frame()->first_child;
	const RTL::ItemWave *wave = static_cast<const RTL::ItemWave *>(c);
	EXPECT_EQ(wave->amplitude, 50.0f);
	EXPECT_EQ(wave->frequency, 2.0f);
	const RTL::ItemShake *shake = static_cast<const RTL::ItemShake *>(c->next_sibling);
	EXPECT_EQ(shake->strength, 10);
	EXPECT_EQ(shake->rate, 5.0f);
	const RTL::ItemTornado *tornado = static_cast<const RTL::ItemTornado *>(c->next_sibling->next_sibling);
	EXPECT_EQ(tornado->radius, 3.0f);
	EXPECT_EQ(tornado->frequency, 1.0f);
	const RTL::ItemRainbow *rainbow = static_cast<const RTL::ItemRainbow *>(c->next_sibling->next_sibling->next_sibling);
	EXPECT_EQ(rainbow->saturation, 0.5f);
	EXPECT_EQ(rainbow->value, 0.25f);
	EXPECT_EQ(rainbow->frequency, 4.0f);
	const RTL::ItemShake *plain = static_cast<const RTL::ItemShake *>(c->next_sibling->next_sibling->next_sibling->next_sibling);
	EXPECT_EQ(plain->strength, 5);
	EXPECT_EQ(plain->rate, 20.0f);
	EXPECT_TRUE(l->is_processing_internal());

	// Each call starts with processing off; an animated item directly in the main frame
	// turns it on again, one inside another item does not.
	l->parse_bbcode("[color=red][wave]x[/wave][/color]");
	EXPECT_TRUE(l->is_processing_internal());
	l->append_bbcode("plain");
	EXPECT_FALSE(l->is_processing_internal());
	l->parse_bbcode("[wave]x[/wave]");
	l->append_bbcode("plain");
	EXPECT_TRUE(l->is_processing_internal());
}

TEST_F(RichTextBBCodeTest, TableColumnsAndCellRatios) {
	RTL *l = markup("[table=3][cell=2]a[/cell][cell]b[/cell][/table]");
	const RTL::ItemTable *table = static_cast<const RTL::ItemTable *>(l->get_main_frame()->first_child);
	EXPECT_TRUE(table->columns[0].expand);
	EXPECT_EQ(table->columns[0].expand_ratio, 2);
	EXPECT_FALSE(table->columns[1].expand);
	EXPECT_EQ(table->columns[1].expand_ratio, 1);

	// Counts beyond the limit are held at it rather than refused.
	ReportCapture capture;
	l->parse_bbcode("[table=5000][cell=-3]x");
	table = static_cast<const RTL::ItemTable *>(l->get_main_frame()->first_child);
	EXPECT_EQ(table->columns.size(), 1024);
	EXPECT_EQ(table->columns[0].expand_ratio, 1);
	EXPECT_EQ(capture.count(), 0u);

	// Outside a table the column look-up reports, and the cell is refused.
	l->parse_bbcode("[cell=2]x[/cell]");
	EXPECT_TRUE(capture.has_condition("Condition \"current->type != ITEM_TABLE\" is true. Returned: -1"));
	EXPECT_EQ(items(l), "T(x[/cell])");
}

TEST_F(RichTextBBCodeTest, ImagesAndFontsLoadOnlyAllowedPathsOfTheirType) {
	Ref<MarkupRecordingLoader> loader;
	loader.create_new();
	// A new resource for every load: nothing stays cached from one case to the next.
	Ref<BitmapFont> other = copy_font();
	loader->make = [&](const String &p_type) -> Ref<Resource> {
		if (p_type == "ImageTexture") {
			return texture(64, 32);
		}
		return p_type == "BitmapFont" ? Ref<Resource>(other) : Ref<Resource>();
	};
	loader->types = {
		{ "res://icon.rec", "ImageTexture" },
		{ "user://saves/icon.rec", "ImageTexture" },
		{ "res://style.rec", "StyleBoxEmpty" },
		{ "res://a/../icon.rec", "ImageTexture" },
		{ "/tmp/icon.rec", "ImageTexture" },
		{ "res://font.rec", "BitmapFont" },
	};
	ResourceLoader::add_resource_format_loader(loader, true);

	struct Case {
		const char *markup;
		const char *tree;
		int reports;
		const char *opened;
	};
	const Case cases[] = {
		{ "[img]res://icon.rec[/img]", "IMG:64x32", 0, "res://icon.rec" },
		{ "[img=32x16]res://icon.rec[/img]", "IMG:32x16", 0, "res://icon.rec" },
		{ "[img=40]res://icon.rec[/img]", "IMG:40x20", 0, "res://icon.rec" },
		{ "[img=99999x-5]res://icon.rec[/img]", "IMG:16384x8192", 0, "res://icon.rec" },
		{ "[img]user://saves/icon.rec[/img]", "IMG:64x32", 0, "user://saves/icon.rec" },
		// Refused before anything is opened: the wrong type, "..", outside the project.
		{ "[img]res://style.rec[/img]x", "T(x)", 1, "" },
		{ "[img]res://a/../icon.rec[/img]x", "T(x)", 1, "" },
		{ "[img]/tmp/icon.rec[/img]x", "T(x)", 1, "" },
		{ "[img]res://unknown.rec[/img]x", "T(x)", 1, "" },
		{ "[font=res://font.rec]f[/font]", "F:other[T(f)]", 0, "res://font.rec" },
		{ "[font=res://icon.rec]f[/font]g", "F:normal[T(f)] T(g)", 1, "" },
		{ "[font=res://a/../font.rec]f", "F:normal[T(f)]", 1, "" },
	};
	for (const Case &c : cases) {
		loader->opened.clear();
		ReportCapture capture;
		RTL *l = markup(c.markup);
		EXPECT_EQ(items(l), c.tree) << c.markup;
		EXPECT_EQ(int(capture.count()), c.reports) << c.markup;
		std::string opened;
		for (const std::string &o : loader->opened) {
			opened += o;
		}
		EXPECT_EQ(opened, c.opened) << c.markup;
	}
	ResourceLoader::remove_resource_format_loader(loader);
}

TEST_F(RichTextBBCodeTest, RunsOfBracketsAreReadInOnePass) {
	// Every "[" of the run is tried as a tag against the same "]": the result is the
	// whole run as text.
	std::string text(20000, '[');
	text += "]tail";
	RTL *l = markup(text.c_str());
	EXPECT_EQ(str(l->get_text()), text);
	std::string open(20000, '[');
	l->parse_bbcode(String(open.c_str()));
	EXPECT_EQ(str(l->get_text()), open);
}

TEST_F(RichTextBBCodeTest, StoredMarkupIsReadInTheTreeWithMarkupOn) {
	RTL *l = make_node<RTL>("detached");
	l->set_use_bbcode(true);
	l->set_bbcode("[b]x[/b]");
	EXPECT_EQ(str(l->get_bbcode()), "[b]x[/b]");
	EXPECT_EQ(items(l), "T([b]x[/b])"); // Outside the tree: shown as it is.
	root->add_child(l);
	EXPECT_EQ(items(l), "F:b[T(x)]");
	l->set_use_bbcode(false);
	EXPECT_EQ(items(l), "T([b]x[/b])");
	l->set_use_bbcode(true);
	EXPECT_EQ(items(l), "F:b[T(x)]");
	// Neither plain text nor parsing elsewhere changes what is stored.
	l->set_text("plain");
	l->parse_bbcode("[i]y[/i]");
	EXPECT_EQ(str(l->get_bbcode()), "[b]x[/b]");
}
