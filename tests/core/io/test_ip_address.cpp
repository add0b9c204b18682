/*
 * Checks how addresses are read from text and variants, held as 16 bytes and written back as text.
 * IPv4 is held in its IPv6-mapped form, so both spellings of such an address compare equal and
 * print as dotted IPv4. Refused text gives an invalid address that prints as empty text, which
 * lets the last test compare results with Python's line by line. Expected reports are captured so
 * that they can be counted or kept apart from the test's own result.
 */
#include "core/io/ip_address.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/pool_arrays.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "tests/core/python_runner.h"
#include "tests/test_utils.h"

namespace {

std::string text_of(const IP_Address &p_ip) {
	// The utf8() buffer is a temporary, so its text is copied into the std::string before the
	// statement ends.
	return std::string(String(p_ip).utf8().get_data());
}

} // namespace

TEST(IPAddress, TextRoundTrips) {
	struct Case {
		const char *in;
		const char *out;
		bool ipv4;
	};
	// Output is lower case, with gaps written out and no leading zeros: FE80::A becomes
	// fe80:0:0:0:0:0:0:a.
	const Case cases[] = {
		{ "10.0.0.1", "10.0.0.1", true },
		{ "::1", "0:0:0:0:0:0:0:1", false },
		{ "0:0:0:0:0:0:0:1", "0:0:0:0:0:0:0:1", false },
		{ "::ffff:10.0.0.1", "10.0.0.1", true },
		{ "0:0:0:0:0:ffff:1.2.3.4", "1.2.3.4", true },
		{ "FE80::A", "fe80:0:0:0:0:0:0:a", false },
		{ "fe80::a", "fe80:0:0:0:0:0:0:a", false },
		{ "1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8", false },
		{ "2001:db8::", "2001:db8:0:0:0:0:0:0", false },
		{ "255.255.255.255", "255.255.255.255", true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.in);
		const IP_Address ip{ String(c.in) };
		EXPECT_TRUE(ip.is_valid());
		EXPECT_FALSE(ip.is_wildcard());
		EXPECT_EQ(ip.is_ipv4(), c.ipv4);
		EXPECT_EQ(text_of(ip), c.out);
	}
}

TEST(IPAddress, Ipv4IsStoredMapped) {
	const IP_Address ip(String("10.0.0.1"));
	// Ten zero bytes and two of 0xff mark a mapped address; the four octets follow in reading
	// order.
	const uint8_t expected[16] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 0, 0, 1 };
	EXPECT_EQ(memcmp(ip.get_address_bytes(), expected, 16), 0);
	EXPECT_EQ(IP_Address(String("::ffff:10.0.0.1")), ip);
	EXPECT_EQ(IP_Address(String("::1")), IP_Address(String("0:0:0:0:0:0:0:1")));
}

TEST(IPAddress, RefusedTextIsInvalidWithAReport) {
	// Text the address checker refuses never folds into another address: no low-8-bit
	// wrap of an octet, no letters read as zero, no overlong or doubled gaps.
	const char *cases[] = { "", "1.2.3", "300.1.1.1", "256.1.1.1", "a.b.c.d", "1.2.3.4.5", "1::2::3",
		"1:2:3:4:5:6:7:8:9", "12345::", "::g", "1.2.3.4:" };
	// Cut to 8 bits, 300 would turn into 44 and 256 into 0, giving valid but different addresses.
	for (const char *text : cases) {
		SCOPED_TRACE(text);
		// One capture for each text, so the count of 1 below belongs to this text alone.
		ReportCapture capture;
		// The braces matter: with parentheses this would declare a function taking a String named
		// text.
		const IP_Address ip{ String(text) };
		EXPECT_FALSE(ip.is_valid());
		EXPECT_EQ(text_of(ip), "");
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Invalid IP address.");
	}
}

TEST(IPAddress, WildcardAndEquality) {
	IP_Address any(String("*"));
	EXPECT_TRUE(any.is_wildcard());
	EXPECT_FALSE(any.is_valid());
	EXPECT_EQ(text_of(any), "*");
	// Neither wildcards nor invalid addresses equal anything here, not even their own kind, so
	// is_wildcard() and is_valid() are the way to test for them.
	EXPECT_FALSE(any == IP_Address::wildcard_address());
	EXPECT_FALSE(IP_Address() == IP_Address());

	const uint8_t bytes[4] = { 127, 0, 0, 1 };
	// Assigning bytes to a wildcard must clear that state as well as make the address valid.
	any.assign_ipv4(bytes);
	EXPECT_FALSE(any.is_wildcard());
	EXPECT_TRUE(any.is_valid());
	EXPECT_EQ(any, IP_Address(String("127.0.0.1")));
}

TEST(IPAddress, Ipv4BytesOfAnIpv6AddressAreReported) {
	const IP_Address ip(String("::1"));
	ReportCapture capture;
	const uint8_t *v4 = ip.get_ipv4();
	// The report doesn't stop the call: it still returns a pointer to the last four bytes, here 0,
	// 0, 0, 1.
	EXPECT_EQ(v4, ip.get_address_bytes() + 12);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!is_ipv4()\" is true. Returned: &(field8[12])");
}

TEST(IPAddress, FromVariant) {
	PoolByteArray bytes;
	PoolIntArray ints;
	PoolRealArray reals;
	for (int i = 0; i < 4; i++) {
		// All three arrays hold 10, 11, 12, 13, so each must read as the same address as the
		// string form.
		bytes.push_back(uint8_t(10 + i));
		ints.push_back(10 + i);
		reals.push_back(real_t(10 + i));
	}
	for (const Variant &v : { Variant(bytes), Variant(ints), Variant(reals), Variant(String("10.11.12.13")) }) {
		SCOPED_TRACE(Variant::get_type_name(v.get_type()).utf8().get_data());
		const IP_Address ip = v;
		EXPECT_EQ(text_of(ip), "10.11.12.13");
	}
	ints.push_back(14); // five numbers: read as text, which is no address
	ReportCapture capture;
	const IP_Address five = Variant(ints);
	EXPECT_FALSE(five.is_valid());
	const IP_Address v6 = Variant(String("::1"));
	EXPECT_EQ(text_of(v6), "0:0:0:0:0:0:0:1");
}

// The text form against python3's ipaddress module: the same addresses are valid, and
// each prints as ipaddress's exploded groups without leading zeros (IPv4-mapped ones as
// their IPv4 text). The cases listed as differences are where our reader deliberately
// goes its own way.
TEST(IPAddress, TextAgreesWithPythonIpaddress) {
	if (!python_available()) {
		GTEST_SKIP() << "the system's python3 is missing";
	}
	const char *cases[] = { "0.0.0.0", "127.0.0.1", "10.0.0.1", "255.255.255.255", "192.168.001.1", "1.2.3.4", "::",
		"::1", "1::", "::ffff:1.2.3.4", "::ffff:0102:0304", "::1.2.3.4", "2001:db8::1", "2001:DB8:0:0:0:0:0:1",
		"2001:0db8:0000:0000:0000:ff00:0042:8329", "fe80::1:2", "1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7::", "::2:3:4:5:6:7:8",
		"1:2:3:4:5:6:1.2.3.4", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "", "1.2.3", "1.2.3.4.5", "256.1.1.1",
		"a.b.c.d", "1::2::3", "1:2:3:4:5:6:7:8:9", "12345::", "::g", ":1", "1:", "1.2.3.4:" };
	// Where the two readers differ on purpose.
	const std::map<std::string, std::string> differences = {
		// Leading zeros in an octet are read as decimal; ipaddress refuses them.
		{ "192.168.001.1", "192.168.1.1" },
	};
	std::string input;
	for (const char *text : cases) {
		// Every text ends in a newline, so the empty case still takes up a line of its own.
		input += std::string(text) + "\n";
	}
	// Dropping the piece after the final newline leaves one line per case, and a refused text
	// prints an empty line, which keeps input and output in step. Going through int(g, 16) strips
	// leading zeros, as in 0db8 to db8.
	const std::string script = "import ipaddress, sys\n"
							   "for line in sys.stdin.read().split('\\n')[:-1]:\n"
							   "    try:\n"
							   "        a = ipaddress.ip_address(line)\n"
							   "    except ValueError:\n"
							   "        print(''); continue\n"
							   "    if a.version == 4:\n"
							   "        print(str(a))\n"
							   "    elif a.ipv4_mapped is not None:\n"
							   "        print(str(a.ipv4_mapped))\n"
							   "    else:\n"
							   "        print(':'.join('%x' % int(g, 16) for g in a.exploded.split(':')))\n";
	std::string output;
	ASSERT_TRUE(run_python(script, input, output));
	size_t at = 0;
	for (const char *text : cases) {
		SCOPED_TRACE(text);
		const size_t end = output.find('\n', at);
		// Fails if the script printed fewer lines than there are cases.
		ASSERT_NE(end, std::string::npos);
		std::string expected = output.substr(at, end - at);
		at = end + 1;
		const auto difference = differences.find(text);
		if (difference != differences.end()) {
			// A listed difference has to be a real one: if Python gave the same text, the entry
			// would be out of date and fail here.
			EXPECT_NE(expected, difference->second);
			expected = difference->second;
		}
		// Takes in the reports of refused texts, for which both sides give an empty string.
		ReportCapture quiet;
		EXPECT_EQ(text_of(IP_Address(String(text))), expected);
	}
}
