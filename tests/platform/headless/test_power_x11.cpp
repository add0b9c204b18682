/*
 * Builds small trees of power files under a temporary root and checks the state, seconds and
 * percentage that PowerX11 reads from them. A PowerFixture owns the tree, the battery helpers fill
 * it, ask() puts the three queries to a new PowerX11 on that root, and EXPECT_ANSWER compares the
 * results. The tests go through the sources in their order of precedence: the supply class under
 * sys, then ACPI, then the APM line under proc. A figure of -1 stands for one that is not known.
 * The files have to be written before the query and the fixture has to outlive it, since its
 * destructor deletes the tree.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/headless/power_x11.h"

namespace {

// A throw-away system root: the power files a test needs, under a folder of its own.
class PowerFixture {
	std::string root;
	// Full paths in the order written; a file written twice is listed twice, and the second unlink
	// then fails without effect.
	std::vector<std::string> files;
	// Only the folders this fixture created, each parent ahead of its children, which the
	// destructor relies on.
	std::vector<std::string> dirs;

	// Creates each folder that is followed by a slash in p_path, which must begin with the root.
	// The search starts past the slash after the root, so the root itself is not made again. For
	// root/sys/class/x it makes sys and sys/class but not x, which is left to be a file.
	void make_dirs(const std::string &p_path) {
		std::string sofar;
		size_t pos = root.size();
		while ((pos = p_path.find('/', pos + 1)) != std::string::npos) {
			sofar = p_path.substr(0, pos);
			// A folder that already exists makes mkdir fail, so it is recorded once only, however
			// many files share it.
			if (mkdir(sofar.c_str(), 0755) == 0) {
				dirs.push_back(sofar);
			}
		}
	}

public:
	PowerFixture() {
		// mkdtemp replaces the X characters in place, so the template has to be a writable array
		// and not a string literal.
		char templ[] = "/tmp/zarvo_power_XXXXXX";
		root = mkdtemp(templ);
	}

	// p_path relative to the root, e.g. "sys/class/power_supply/BAT0/capacity".
	void write(const std::string &p_path, const std::string &p_content) {
		std::string full = root + "/" + p_path;
		make_dirs(full);
		// Mode "w" empties an existing file, so a second write to the same path replaces the
		// content.
		FILE *f = fopen(full.c_str(), "w");
		fwrite(p_content.data(), 1, p_content.size(), f);
		fclose(f);
		files.push_back(full);
	}

	void dir(const std::string &p_path) {
		// The closing slash makes make_dirs create the last component too, which it would
		// otherwise take for a file name.
		std::string full = root + "/" + p_path + "/";
		make_dirs(full);
	}

	String get_root() const { return String::utf8(root.c_str()); }

	~PowerFixture() {
		// Files go first, because rmdir removes only empty folders.
		for (const std::string &f : files) {
			unlink(f.c_str());
		}
		// Walking backwards reaches children before their parents, for the same reason.
		for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
			rmdir(it->c_str());
		}
		rmdir(root.c_str());
	}
};

struct Answer {
	OS::PowerState state;
	int seconds;
	int percent;
};

// Each call builds its own PowerX11, so nothing carries over from an earlier question.
Answer ask(const PowerFixture &p_fixture) {
	PowerX11 power(p_fixture.get_root());
	Answer a;
	a.state = power.get_power_state();
	a.seconds = power.get_power_seconds_left();
	a.percent = power.get_power_percent_left();
	return a;
}

// Writes one supply of type Battery. A null argument leaves its file out, which differs from an
// empty file; the contents are passed with their line break, since the status is matched with it.
// p_time is in seconds.
void battery(PowerFixture &p_fixture, const std::string &p_name, const char *p_status, const char *p_capacity,
		const char *p_time = nullptr, const char *p_present = nullptr) {
	std::string base = "sys/class/power_supply/" + p_name + "/";
	p_fixture.write(base + "type", "Battery\n");
	if (p_status) {
		p_fixture.write(base + "status", p_status);
	}
	if (p_capacity) {
		p_fixture.write(base + "capacity", p_capacity);
	}
	if (p_time) {
		p_fixture.write(base + "time_to_empty_now", p_time);
	}
	if (p_present) {
		p_fixture.write(base + "present", p_present);
	}
}

// A macro, so that a failure is reported at the line of the test that used it. The answer is
// stored first, so ask() runs once and not once for each comparison.
#define EXPECT_ANSWER(m_answer, m_state, m_seconds, m_percent) \
	do {                                                       \
		Answer a_ = (m_answer);                                \
		EXPECT_EQ(a_.state, m_state);                          \
		EXPECT_EQ(a_.seconds, m_seconds);                      \
		EXPECT_EQ(a_.percent, m_percent);                      \
	} while (0)

} // namespace

TEST(PowerX11, NoSourceAnswers) {
	PowerFixture fixture;
	EXPECT_ANSWER(ask(fixture), OS::POWERSTATE_UNKNOWN, -1, -1);
}

// The folder's presence alone decides between "no battery" and "unknown": with only a mains
// supply, or with nothing in it at all, the class still answers.
TEST(PowerX11, SupplyClassWithoutBattery) {
	PowerFixture fixture;
	fixture.write("sys/class/power_supply/AC/type", "Mains\n");
	fixture.write("sys/class/power_supply/AC/online", "1\n");
	EXPECT_ANSWER(ask(fixture), OS::POWERSTATE_NO_BATTERY, -1, -1);

	PowerFixture empty;
	empty.dir("sys/class/power_supply");
	EXPECT_ANSWER(ask(empty), OS::POWERSTATE_NO_BATTERY, -1, -1);
}

TEST(PowerX11, SupplyClassBatteryStates) {
	struct Case {
		const char *status;
		OS::PowerState state;
	} cases[] = {
		{ "Discharging\n", OS::POWERSTATE_ON_BATTERY },
		{ "Charging\n", OS::POWERSTATE_CHARGING },
		{ "Full\n", OS::POWERSTATE_CHARGED },
		{ "Not charging\n", OS::POWERSTATE_CHARGED },
		{ "Discharging", OS::POWERSTATE_UNKNOWN }, // exact content only
		{ "Weird\n", OS::POWERSTATE_UNKNOWN },
		{ nullptr, OS::POWERSTATE_UNKNOWN }, // no status file
	};
	for (const Case &c : cases) {
		PowerFixture fixture;
		// The capacity is the same in each row, and 57 is expected even where the state is
		// unknown: the charge does not depend on a readable status.
		battery(fixture, "BAT0", c.status, "57\n");
		EXPECT_ANSWER(ask(fixture), c.state, -1, 57);
	}
}

TEST(PowerX11, SupplyClassFigures) {
	{
		// Capacity is capped at 100 but has no lower bound.
		PowerFixture fixture;
		battery(fixture, "BAT0", "Discharging\n", "120\n");
		EXPECT_ANSWER(ask(fixture), OS::POWERSTATE_ON_BATTERY, -1, 100);
	}
	{
		PowerFixture fixture;
		battery(fixture, "BAT0", "Discharging\n", "-5\n");
		EXPECT_ANSWER(ask(fixture), OS::POWERSTATE_ON_BATTERY, -1, -5);
	}
	{
		// Only a time above 0 counts.
		PowerFixture fixture;
		battery(fixture, "BAT0", "Discharging\n", "80\n", "0\n");
		EXPECT_ANSWER(ask(fixture), OS::POWERSTATE_ON_BATTERY, -1, 80);
	}
	{
		// A battery that is not present has no battery state, whatever its status says.
		PowerFixture fixture;
		// The charge is still reported as 50, so a caller cannot take a percentage as proof of a
		// battery.
		battery(fixture, "BAT0", "Charging\n", "50\n", nullptr, "0\n");
		EXPECT_ANSWER(ask(fixture), OS::POWERSTATE_NO_BATTERY, -1, 50);
	}
	{
		PowerFixture fixture;
		battery(fixture, "BAT0", "Charging\n", "50\n", nullptr, "1\n");
		EXPECT_ANSWER(ask(fixture), OS::POWERSTATE_CHARGING, -1, 50);
	}
	{
		// Without any figures a battery is still taken.
		PowerFixture fixture;
		battery(fixture, "BAT0", "Full\n", nullptr);
		EXPECT_ANSWER(ask(fixture), OS::POWERSTATE_CHARGED, -1, -1);
	}
}

TEST(PowerX11, SupplyClassChoosesAmongBatteries) {
	{
		// The most time left wins, with that battery's charge and state.
		PowerFixture fixture;
		// BAT0 has the higher charge but 3600 s against 5400 s, so time is compared before charge.
		battery(fixture, "BAT0", "Charging\n", "90\n", "3600\n");
		battery(fixture, "BAT1", "Discharging\n", "20\n", "5400\n");
		EXPECT_ANSWER(ask(fixture), OS::POWERSTATE_ON_BATTERY, 5400, 20);
	}
	{
		// Without time figures, the highest charge.
		PowerFixture fixture;
		battery(fixture, "BAT0", "Discharging\n", "40\n");
		battery(fixture, "BAT1", "Charging\n", "90\n");
		EXPECT_ANSWER(ask(fixture), OS::POWERSTATE_CHARGING, -1, 90);
	}
	{
		// A battery with a time figure beats one with only a charge.
		PowerFixture fixture;
		battery(fixture, "BAT0", "Discharging\n", "95\n");
		battery(fixture, "BAT1", "Discharging\n", "10\n", "60\n");
		EXPECT_ANSWER(ask(fixture), OS::POWERSTATE_ON_BATTERY, 60, 10);
	}
	{
		// Entries that are not batteries are skipped.
		PowerFixture fixture;
		fixture.write("sys/class/power_supply/AC/type", "Mains\n");
		// If the mains entry counted, its 100 would beat the battery's 33.
		fixture.write("sys/class/power_supply/AC/capacity", "100\n");
		battery(fixture, "BAT0", "Discharging\n", "33\n");
		EXPECT_ANSWER(ask(fixture), OS::POWERSTATE_ON_BATTERY, -1, 33);
	}
}

namespace {

void acpi_battery(PowerFixture &p_fixture, const std::string &p_name, const char *p_state, const char *p_info) {
	p_fixture.write("proc/acpi/battery/" + p_name + "/state", p_state);
	p_fixture.write("proc/acpi/battery/" + p_name + "/info", p_info);
}

} // namespace

// The percentage is remaining over design capacity, cut to a whole number: 1000 of 3000 gives 33.
// The battery's own charging state comes before the adapter's, so "charging/discharging" counts as
// charging with the adapter off-line. Where that line is missing, an off-line adapter gives "on
// battery". These files yield no time, hence -1 in each row.
TEST(PowerX11, AcpiWhenTheSupplyClassIsMissing) {
	struct Case {
		const char *state;
		const char *info;
		const char *ac;
		OS::PowerState expected_state;
		int percent;
	} cases[] = {
		{ "present: yes\ncharging state: discharging\nremaining capacity: 2500 mAh\n", "design capacity: 5000 mAh\n",
				"state: off-line\n", OS::POWERSTATE_ON_BATTERY, 50 },
		{ "present: yes\ncharging state: charging\nremaining capacity: 1000 mAh\n", "design capacity: 3000 mAh\n",
				"state: on-line\n", OS::POWERSTATE_CHARGING, 33 },
		{ "present: yes\ncharging state: charging/discharging\nremaining capacity: 1 mAh\n", "design capacity: 2 mAh\n",
				"state: off-line\n", OS::POWERSTATE_CHARGING, 50 },
		{ "present: yes\ncharging state: charged\nremaining capacity: 3000 mAh\n", "design capacity: 3000 mAh\n",
				"state: on-line\n", OS::POWERSTATE_CHARGED, 100 },
		// A design capacity of 0 holds nothing.
		{ "present: yes\nremaining capacity: 10 mAh\n", "design capacity: 0 mAh\n", "state: off-line\n",
				OS::POWERSTATE_ON_BATTERY, 0 },
		// More than the design capacity is held at 100.
		{ "present: yes\nremaining capacity: 6000 mAh\n", "design capacity: 5000 mAh\n", "state: off-line\n",
				OS::POWERSTATE_ON_BATTERY, 100 },
		{ "present: no\n", "design capacity: 5000 mAh\n", "state: on-line\n", OS::POWERSTATE_NO_BATTERY, -1 },
	};
	for (const Case &c : cases) {
		PowerFixture fixture;
		acpi_battery(fixture, "BAT1", c.state, c.info);
		fixture.write("proc/acpi/ac_adapter/AC/state", c.ac);
		EXPECT_ANSWER(ask(fixture), c.expected_state, -1, c.percent);
	}
}

TEST(PowerX11, AcpiNeedsBothDirectories) {
	PowerFixture fixture;
	acpi_battery(fixture, "BAT1", "present: yes\nremaining capacity: 10 mAh\n", "design capacity: 20 mAh\n");
	// No ac_adapter directory: ACPI does not answer, and neither does anything else.
	EXPECT_ANSWER(ask(fixture), OS::POWERSTATE_UNKNOWN, -1, -1);

	// An ACPI battery whose info file is missing is ignored.
	PowerFixture partial;
	partial.write("proc/acpi/battery/BAT1/state", "present: yes\n");
	// With the adapter folder there, ACPI does answer, and a battery it ignores leaves "no
	// battery" and not "unknown".
	partial.dir("proc/acpi/ac_adapter");
	EXPECT_ANSWER(ask(partial), OS::POWERSTATE_NO_BATTERY, -1, -1);
}

// After three leading tokens come the mains status, battery status, battery flag, percentage, time
// and unit. On mains, flag 8 means charging, 128 no battery, 255 unknown, and 0 gives charged.
// Minutes become seconds, so "30 min" is 1800, while "90 sec" stays 90; 150% is held at 100.
TEST(PowerX11, ApmAsTheLastSource) {
	struct Case {
		const char *line;
		OS::PowerState state;
		int seconds;
		int percent;
	} cases[] = {
		{ "1.16 1.2 0x03 1 0 255 50% 30 min\n", OS::POWERSTATE_UNKNOWN, -1, -1 },
		{ "1.16 1.2 0x03 0 0 0 75% 30 min\n", OS::POWERSTATE_ON_BATTERY, 1800, 75 },
		{ "1.16 1.2 0x03 0 0 0 75% 90 sec\n", OS::POWERSTATE_ON_BATTERY, 90, 75 },
		{ "1.16 1.2 0x03 1 0 0 100% -1 ?\n", OS::POWERSTATE_CHARGED, -1, 100 },
		{ "1.16 1.2 0x03 1 0 8 40% -1 ?\n", OS::POWERSTATE_CHARGING, -1, 40 },
		{ "1.16 1.2 0x03 1 0 128 40% 5 min\n", OS::POWERSTATE_NO_BATTERY, -1, -1 },
		{ "1.16 1.2 0x03 0 0 0 150% 1 min\n", OS::POWERSTATE_ON_BATTERY, 60, 100 },
		// The kernel writes its status words in hexadecimal.
		{ "1.16 1.2 0x03 0x01 0x00 0x08 -1% -1 ?\n", OS::POWERSTATE_CHARGING, -1, -1 },
		{ "1.16 1.2 0x03 0x01 0xff 0xff -1% -1 ?\n", OS::POWERSTATE_UNKNOWN, -1, -1 },
		{ "1.16 1.2 0x03 0x00 0x00 0x80 -1% -1 ?\n", OS::POWERSTATE_NO_BATTERY, -1, -1 },
		// Too few tokens: no answer at all.
		{ "1.16 1.2 0x03 0 0 0 75% 30\n", OS::POWERSTATE_UNKNOWN, -1, -1 },
		// A line break where a number belongs reads as an empty token.
		{ "1.16 1.2 0x03 \n0 0 0 75% 30 min\n", OS::POWERSTATE_UNKNOWN, -1, -1 },
		{ "", OS::POWERSTATE_UNKNOWN, -1, -1 },
	};
	for (const Case &c : cases) {
		PowerFixture fixture;
		fixture.write("proc/apm", c.line);
		EXPECT_ANSWER(ask(fixture), c.state, c.seconds, c.percent);
	}
}

// The sources would give 12, 50 and 99 percent, so the figure shows which one was used.
TEST(PowerX11, TheFirstSourceWins) {
	PowerFixture fixture;
	battery(fixture, "BAT0", "Discharging\n", "12\n");
	acpi_battery(fixture, "BAT1", "present: yes\nremaining capacity: 10 mAh\n", "design capacity: 20 mAh\n");
	fixture.write("proc/acpi/ac_adapter/AC/state", "state: on-line\n");
	fixture.write("proc/apm", "1.16 1.2 0x03 1 0 0 99% 30 min\n");
	EXPECT_ANSWER(ask(fixture), OS::POWERSTATE_ON_BATTERY, -1, 12);
}

TEST(PowerX11, EveryQueryReadsTheFilesAgain) {
	PowerFixture fixture;
	battery(fixture, "BAT0", "Discharging\n", "57\n");
	// One object is kept across both queries; ask() would build a new one and could not show a
	// value held over from the first.
	PowerX11 power(fixture.get_root());
	EXPECT_EQ(power.get_power_percent_left(), 57);
	fixture.write("sys/class/power_supply/BAT0/capacity", "56\n");
	EXPECT_EQ(power.get_power_percent_left(), 56);
}
