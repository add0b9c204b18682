#ifndef ZARVO_POWER_X11_H
#define ZARVO_POWER_X11_H

#include "core/os/os.h"

// Tells whether the machine runs on battery, how full the battery is and how long it will
// last, from the text files Linux publishes: the power supply class first, then the two
// older interfaces (ACPI, APM). The first source that can be read gives the answer.
// Nothing is cached: every query reads the files again.
class PowerX11 {
	// Prepended to every system path; empty on a real system.
	String system_root;

	int seconds_left = -1; // -1: unknown
	int percent_left = -1; // at most 100; -1: unknown
	OS::PowerState power_state = OS::POWERSTATE_UNKNOWN;

	bool read_power_file(const String &p_base, const String &p_node, const char *p_key, char *r_buf, int p_size) const;
	// Lists the directory: false when it cannot be entered or listed.
	bool list_directory(const String &p_path, Vector<String> *r_entries) const;

	void read_acpi_battery(const String &p_node, bool *r_have_battery, bool *r_charging);
	void read_acpi_ac(const String &p_node, bool *r_have_ac);

	bool read_power_supply_class();
	bool read_acpi();
	bool read_apm();

	bool update_power_info();

public:
	OS::PowerState get_power_state();
	int get_power_seconds_left();
	int get_power_percent_left();

	// p_system_root is put in front of "/sys/..." and "/proc/...", so that a test can serve
	// the files from a folder of its own.
	explicit PowerX11(const String &p_system_root = String());
	virtual ~PowerX11() {}
};

#endif // ZARVO_POWER_X11_H
