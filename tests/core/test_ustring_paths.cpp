#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/print_string.h"
#include "core/ustring.h"
#include "core/vector.h"
#include "tests/test_utils.h"

namespace {

std::string text_of(const String &p_str) {
	return std::string(p_str.utf8().get_data());
}

std::vector<CharType> codes_of(const String &p_str) {
	return std::vector<CharType>(p_str.c_str(), p_str.c_str() + p_str.length());
}

// Collects the lines printed while it lives (the UTF-8 decoder prints its errors).
class PrintedLines {
	PrintHandlerEntry entry;

	static void handler(void *p_userdata, const String &p_string, bool) {
		static_cast<PrintedLines *>(p_userdata)->lines.push_back(text_of(p_string));
	}

public:
	std::vector<std::string> lines;

	PrintedLines() {
		entry.printfunc = handler;
		entry.userdata = this;
		add_print_handler(&entry);
	}
	~PrintedLines() { remove_print_handler(&entry); }
};

} // namespace

TEST(StringPaths, Classification) {
	struct Case {
		const char *path;
		bool absolute;
		bool resource_tree;
	} cases[] = {
		{ "/", true, false },
		{ "\\", true, false },
		{ "res://x", true, true },
		{ "C:\\x", true, false },
		{ "C:/x", true, false },
		{ "x", false, false },
		{ "a/b", false, false },
		{ "", false, false },
		{ "res://a.scn", true, true },
		{ "res://a.scn::3", true, false },
		{ "user://a", true, false },
	};
	for (const Case &c : cases) {
		const String p(c.path);
		EXPECT_EQ(p.is_abs_path(), c.absolute) << c.path;
		EXPECT_EQ(p.is_rel_path(), !c.absolute) << c.path;
		EXPECT_EQ(p.is_resource_tree_path(), c.resource_tree) << c.path;
	}
}

TEST(StringPaths, PlusFile) {
	struct Case {
		const char *base;
		const char *file;
		const char *expected;
	} cases[] = {
		{ "", "b", "b" },
		{ "a", "b", "a/b" },
		{ "a/", "b", "a/b" },
		{ "a", "/b", "a/b" },
		{ "a/", "/b", "a//b" }, // joined as they are
		{ "res://", "x.png", "res://x.png" },
		{ "a", "", "a/" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(text_of(String(c.base).plus_file(c.file)), c.expected) << c.base << " + " << c.file;
	}
}

TEST(StringPaths, TakingApart) {
	struct Case {
		const char *path;
		const char *base_dir;
		const char *file;
		const char *basename;
		const char *extension;
	} cases[] = {
		{ "res://a/b.png", "res://a", "b.png", "res://a/b", "png" },
		{ "res://b.png", "res://", "b.png", "res://b", "png" },
		{ "/a/b", "/a", "b", "/a/b", "" },
		{ "/b", "/", "b", "/b", "" },
		{ "a/b/c", "a/b", "c", "a/b/c", "" },
		{ "c", "", "c", "c", "" },
		{ "a/", "a", "", "a/", "" },
		{ "abc", "", "abc", "abc", "" },
		{ "a/b.tar.gz", "a", "b.tar.gz", "a/b.tar", "gz" },
		{ "a.b/c", "a.b", "c", "a.b/c", "" }, // a "." before the last separator is no extension
		{ ".cfg", "", ".cfg", "", "cfg" },
		{ "a\\b.txt", "a", "b.txt", "a\\b", "txt" },
		{ "user://saves/slot1.dat", "user://saves", "slot1.dat", "user://saves/slot1", "dat" },
	};
	for (const Case &c : cases) {
		const String p(c.path);
		EXPECT_EQ(text_of(p.get_base_dir()), c.base_dir) << c.path;
		EXPECT_EQ(text_of(p.get_file()), c.file) << c.path;
		EXPECT_EQ(text_of(p.get_basename()), c.basename) << c.path;
		EXPECT_EQ(text_of(p.get_extension()), c.extension) << c.path;
	}
}

TEST(StringPaths, SimplifyPath) {
	struct Case {
		const char *path;
		const char *expected;
	} cases[] = {
		{ "res://a/./b/../c", "res://a/c" },
		{ "/../a", "/a" }, // ".." never climbs above the root
		{ "a//b\\c/", "a/b/c" },
		{ "./a", "a" },
		{ "user://", "user://" },
		{ "local://x/../y", "local://y" },
		{ "a/b/../../..", "" },
		{ "a/../../b", "b" },
		{ "/", "/" },
		{ "\\x\\\\y", "\\x/y" }, // the root keeps its own separator
		{ "C:/a/../b", "C:/b" },
		{ "res://a////b", "res://a/b" },
		{ "x/./", "x" },
		{ "a/./../b/c/../../d", "d" },
		{ "res://../../a/b/..", "res://a" },
		{ "", "" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(text_of(String(c.path).simplify_path()), c.expected) << c.path;
	}
}

TEST(StringPaths, PathTo) {
	struct Case {
		const char *from;
		const char *to;
		const char *expected;
	} cases[] = {
		{ "res://a/b", "res://a/c", "../c/" },
		{ "res://a", "res://a", "./" },
		{ "/x/y", "/x", "../" },
		{ "/x", "/x/y/z", "y/z/" },
		{ "user://a", "user://b", "../b/" },
		{ "C:\\a\\b", "C:/a/c", "../c/" },
		{ "C:/a", "D:/a", "D:/a" }, // different drives: no relative form
		{ "res://a", "user://a", "user://a" },
		// From or to the root itself.
		{ "res://", "res://x", "x/" },
		{ "res://x", "res://", "../" },
		{ "/", "/", "./" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(text_of(String(c.from).path_to(c.to)), c.expected) << c.from << " -> " << c.to;
	}
}

TEST(StringPaths, RelativePathToFile) {
	struct Case {
		const char *from;
		const char *to;
		const char *expected;
	} cases[] = {
		{ "res://a", "res://a/b/c.png", "b/c.png" },
		{ "res://a/b", "res://a/c.png", "../c.png" },
		{ "res://a", "res://a/c.png", "./c.png" },
		{ "C:/a", "D:/a/c.png", "D:/a/c.png" }, // unchanged when no relative form exists
	};
	for (const Case &c : cases) {
		EXPECT_EQ(text_of(String(c.from).relative_path_to_file(c.to)), c.expected) << c.from << " -> " << c.to;
	}
}

TEST(StringPaths, ParseUrl) {
	struct Case {
		const char *url;
		Error err;
		const char *scheme;
		const char *host;
		int port;
		const char *path;
	} cases[] = {
		{ "WS://name@HostA:8443/x?y", OK, "ws://", "hosta", 8443, "/x?y" },
		{ "http://example.com", OK, "http://", "example.com", 0, "" },
		{ "example.com/a/b", OK, "", "example.com", 0, "/a/b" },
		{ "[::1]:80", OK, "", "::1", 80, "" },
		{ "https://[FE80::1]/p", OK, "https://", "fe80::1", 0, "/p" },
		{ "h:65535", OK, "", "h", 65535, "" },
		{ "h:+80", OK, "", "h", 80, "" },
		{ "a:1:2", ERR_INVALID_PARAMETER, "", "", 0, "" },
		{ "h:0", ERR_INVALID_PARAMETER, "", "h", 0, "" },
		{ "h:70000", ERR_INVALID_PARAMETER, "", "h", 70000, "" }, // the port is kept before the test
		{ "h:-5", ERR_INVALID_PARAMETER, "", "h", -5, "" },
		{ "h:", ERR_INVALID_PARAMETER, "", "h", 0, "" }, // empty port text
		{ "h:8a", ERR_INVALID_PARAMETER, "", "h", 0, "" },
		{ "/p", ERR_INVALID_PARAMETER, "", "", 0, "/p" }, // empty host
		{ "[::1", ERR_INVALID_PARAMETER, "", "", 0, "" },
		{ "[::1]x", OK, "", "::1", 0, "" }, // text after the host without ":" is ignored
		{ "user@:80", ERR_INVALID_PARAMETER, "", "", 0, "" },
	};
	for (const Case &c : cases) {
		String scheme = "stale";
		String host = "stale";
		String path = "stale";
		int port = -1;
		EXPECT_EQ(String(c.url).parse_url(scheme, host, port, path), c.err) << c.url;
		EXPECT_EQ(text_of(scheme), c.scheme) << c.url;
		EXPECT_EQ(text_of(host), c.host) << c.url;
		EXPECT_EQ(port, c.port) << c.url;
		EXPECT_EQ(text_of(path), c.path) << c.url;
	}

	// A port far outside any range fails quietly: URLs come from outside.
	ReportCapture capture;
	String scheme, host, path;
	int port = 0;
	EXPECT_EQ(String("h:99999999999999999999").parse_url(scheme, host, port, path), ERR_INVALID_PARAMETER);
	EXPECT_EQ(port, 2147483647);
	EXPECT_EQ(capture.count(), 0u);
}

TEST(StringPaths, ValidIpAddress) {
	struct Case {
		const char *text;
		bool valid;
	} cases[] = {
		{ "192.168.0.1", true },
		{ "0.0.0.0", true },
		{ "255.255.255.255", true },
		{ "1.2.3", false },
		{ "1.2.3.256", false },
		{ "1.2.3.4.5", false },
		{ "1..3.4", false },
		{ "a.b.c.d", false },
		{ "", false },
		{ "::1", true },
		{ "::", true },
		{ "fe80::1", true },
		{ "::ffff:1.2.3.4", true },
		{ "1:2:3:4:5:6:7:8", true },
		{ "1:2:3:4:5:6:1.2.3.4", true },
		{ "2001:DB8::FFFF", true },
		{ "1::", true },
		{ "g::1", false },
		{ "12345::1", false }, // more than four digits in a group
		// At most eight groups and one "::".
		{ "1:2:3:4:5:6:7:8:9", false },
		{ "1:2:3:4:5:6:7", false },
		{ "1::2:3:4:5:6:7:8", false },
		{ "1:2:3:4:5:6:7:1.2.3.4", false },
		{ ":::", false },
		{ "1::2::3", false },
		{ ":1::", false },
		{ "1::2:", false },
		{ "1.2.3.4::1", false }, // the IPv4 part only at the end
		// Signs are not part of an address.
		{ "+1.2.3.4", false },
		{ "1.2.3.-0", false },
		{ "::+1", false },
		{ "::-1", false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.text).is_valid_ip_address(), c.valid) << c.text;
	}
}

TEST(StringPaths, HttpUnescape) {
	struct Case {
		String input;
		std::vector<CharType> expected;
	} cases[] = {
		{ "a%20b", { 'a', ' ', 'b' } },
		{ "%41", { 'A' } },
		{ "%C3%A9", { 0xE9 } },
		{ "%c3%a9", { 0xE9 } }, // lower-case hex digits are escapes too
		{ "%4G", { '%', '4', 'G' } },
		{ "%g1", { '%', 'g', '1' } },
		{ "ab%4", { 'a', 'b', '%', '4' } },
		{ "ab%", { 'a', 'b', '%' } },
		{ "a%00b", { 'a' } }, // an escaped NUL ends the text
		{ "%%41", { '%', 'A' } },
		{ "", {} },
		// Text that is not an escape is kept, whatever its characters.
		{ String::utf8("caf\xC3\xA9%20"), { 'c', 'a', 'f', 0xE9, ' ' } },
		{ String::utf8("\xE2\x82\xAC%E2%82%AC"), { 0x20AC, 0x20AC } },
		// UTF-8 bytes that were widened as 8-bit text come back as their bytes and decode.
		{ String("caf\xC3\xA9"), { 'c', 'a', 'f', 0xE9 } },
	};
	for (const Case &c : cases) {
		PrintedLines printed;
		EXPECT_EQ(codes_of(c.input.http_unescape()), c.expected) << text_of(c.input);
		EXPECT_TRUE(printed.lines.empty()) << text_of(c.input);
	}

	// Escapes that decode to bytes which are not UTF-8 give the empty string, with the
	// decoder's line.
	PrintedLines printed;
	EXPECT_TRUE(String("%C3").http_unescape().empty());
	EXPECT_TRUE(String("%FFx").http_unescape().empty());
	EXPECT_EQ(printed.lines.size(), 2u);
}
