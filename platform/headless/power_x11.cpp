#include "platform/headless/power_x11.h"

#include <cstring>

#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/os/memory.h"

// ---- Text helpers over a 0-terminated buffer, cutting it in place ----

// The next token, up to a space, a newline or the end; the separator after it is
// overwritten with 0. Null at the end of the buffer. A newline at the cursor gives an
// empty token.
static char *next_token(char **p_cursor) {
	char *ptr = *p_cursor;
	while (*ptr == ' ') {
		ptr++;
	}
	if (*ptr == '\0') {
		return nullptr;
	}
	char *token = ptr;
	while (*ptr != '\0' && *ptr != ' ' && *ptr != '\n') {
		ptr++;
	}
	if (*ptr != '\0') {
		*ptr++ = '\0';
	}
	*p_cursor = ptr;
	return token;
}

// The next "key: value" line. False at the end of the buffer, or when no ":" follows.
static bool next_key_value(char **p_cursor, char **r_key, char **r_value) {
	char *ptr = *p_cursor;
	while (*ptr == ' ') {
		ptr++;
	}
	if (*ptr == '\0') {
		return false;
	}
	char *key = ptr;
	while (*ptr != '\0' && *ptr != ':') {
		ptr++;
	}
	if (*ptr == '\0') {
		return false;
	}
	*ptr++ = '\0';
	while (*ptr == ' ') {
		ptr++;
	}
	if (*ptr == '\0') {
		return false;
	}
	char *value = ptr;
	while (*ptr != '\0' && *ptr != '\n') {
		ptr++;
	}
	if (*ptr != '\0') {
		*ptr++ = '\0';
	}
	*p_cursor = ptr;
	*r_key = key;
	*r_value = value;
	return true;
}

// The lenient integer reading of text: decimal digits, a leading minus, everything else
// skipped. Tokens written in hexadecimal ("0x80", as the APM interface writes its status
// words) are read as hexadecimal. False for an empty token.
static bool token_to_int(const char *p_token, int *r_value) {
	if (!p_token || p_token[0] == '\0') {
		*r_value = 0;
		return false;
	}
	String text(p_token);
	if (p_token[0] == '0' && p_token[1] == 'x') {
		*r_value = text.hex_to_int(true);
	} else {
		*r_value = text.to_int();
	}
	return true;
}

// The integer of a file's content, as to_int reads text.
static int text_to_int(const char *p_text) {
	return String(p_text).to_int();
}

// ---- File access ----

bool PowerX11::read_power_file(const String &p_base, const String &p_node, const char *p_key, char *r_buf, int p_size) const {
	String path = p_base + "/" + p_node + "/" + p_key;
	FileAccess *fd = FileAccess::open(path, FileAccess::READ);
	if (!fd) {
		return false;
	}
	uint64_t br = fd->get_buffer(reinterpret_cast<uint8_t *>(r_buf), uint64_t(p_size - 1));
	free_object(fd);
	if (br > uint64_t(p_size - 1)) {
		br = 0; // Nothing sensible was read.
	}
	r_buf[br] = '\0';
	return true;
}

bool PowerX11::list_directory(const String &p_path, Vector<String> *r_entries) const {
	DirAccess *dirp = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	if (!dirp) {
		return false;
	}
	bool listed = false;
	if (dirp->change_dir(p_path) == OK && dirp->list_dir_begin() == OK) {
		listed = true;
		String node = dirp->get_next();
		while (node != "") {
			r_entries->push_back(node);
			node = dirp->get_next();
		}
		dirp->list_dir_end();
	}
	free_object(dirp);
	return listed;
}

// ---- Source 1: the power supply class ----

bool PowerX11::read_power_supply_class() {
	const String base = system_root + "/sys/class/power_supply";
	Vector<String> nodes;
	if (!list_directory(base, &nodes)) {
		return false;
	}

	power_state = OS::POWERSTATE_NO_BATTERY; // Unless a battery turns up below.
	seconds_left = -1;
	percent_left = -1;

	for (int i = 0; i < nodes.size(); i++) {
		const String &name = nodes[i];
		if (name == "." || name == "..") {
			continue;
		}
		char str[64];
		if (!read_power_file(base, name, "type", str, sizeof(str))) {
			continue;
		}
		if (strcmp(str, "Battery\n") != 0) {
			continue; // A mains adapter, a UPS, a peripheral …
		}

		OS::PowerState st;
		if (read_power_file(base, name, "present", str, sizeof(str)) && strcmp(str, "0\n") == 0) {
			st = OS::POWERSTATE_NO_BATTERY;
		} else if (!read_power_file(base, name, "status", str, sizeof(str))) {
			st = OS::POWERSTATE_UNKNOWN;
		} else if (strcmp(str, "Charging\n") == 0) {
			st = OS::POWERSTATE_CHARGING;
		} else if (strcmp(str, "Discharging\n") == 0) {
			st = OS::POWERSTATE_ON_BATTERY;
		} else if (strcmp(str, "Full\n") == 0 || strcmp(str, "Not charging\n") == 0) {
			st = OS::POWERSTATE_CHARGED;
		} else {
			st = OS::POWERSTATE_UNKNOWN;
		}

		int pct = -1;
		if (read_power_file(base, name, "capacity", str, sizeof(str))) {
			pct = text_to_int(str);
			pct = pct > 100 ? 100 : pct;
		}

		int secs = -1;
		if (read_power_file(base, name, "time_to_empty_now", str, sizeof(str))) {
			secs = text_to_int(str);
			secs = secs <= 0 ? -1 : secs;
		}

		// The battery that claims the most time wins; without time figures, the highest
		// charge; a battery without any figures still beats knowing nothing.
		if ((secs > 0 && secs > seconds_left) ||
				(secs < 0 && seconds_left < 0 && ((pct >= 0 && pct > percent_left) || (pct < 0 && percent_left < 0)))) {
			seconds_left = secs;
			percent_left = pct;
			power_state = st;
		}
	}
	return true;
}

// ---- Source 2: ACPI ----

void PowerX11::read_acpi_battery(const String &p_node, bool *r_have_battery, bool *r_charging) {
	const String base = system_root + "/proc/acpi/battery";
	char state[1024];
	char info[1024];
	if (!read_power_file(base, p_node, "state", state, sizeof(state))) {
		return;
	}
	if (!read_power_file(base, p_node, "info", info, sizeof(info))) {
		return;
	}

	bool charge = false;
	bool choose = false;
	int maximum = -1;
	int remaining = -1;
	char *key = nullptr;
	char *val = nullptr;

	char *ptr = state;
	while (next_key_value(&ptr, &key, &val)) {
		if (strcmp(key, "present") == 0) {
			if (strcmp(val, "yes") == 0) {
				*r_have_battery = true;
			}
		} else if (strcmp(key, "charging state") == 0) {
			if (strcmp(val, "charging/discharging") == 0 || strcmp(val, "charging") == 0) {
				charge = true;
			}
		} else if (strcmp(key, "remaining capacity") == 0) {
			char *cursor = val;
			token_to_int(next_token(&cursor), &remaining);
		}
	}

	ptr = info;
	while (next_key_value(&ptr, &key, &val)) {
		if (strcmp(key, "design capacity") == 0) {
			char *cursor = val;
			token_to_int(next_token(&cursor), &maximum);
		}
	}

	int pct = -1;
	if (maximum >= 0 && remaining >= 0) {
		if (maximum == 0) {
			pct = 0; // A battery that reports no capacity holds nothing.
		} else {
			pct = int((float(remaining) / float(maximum)) * 100.0f);
			pct = pct < 0 ? 0 : (pct > 100 ? 100 : pct);
		}
	}

	// This source has no time figure: only the charge decides.
	if (seconds_left < 0) {
		choose = (pct >= 0 && pct > percent_left) || (pct < 0 && percent_left < 0);
	}
	if (choose) {
		seconds_left = -1;
		percent_left = pct;
		*r_charging = charge;
	}
}

void PowerX11::read_acpi_ac(const String &p_node, bool *r_have_ac) {
	const String base = system_root + "/proc/acpi/ac_adapter";
	char state[256];
	if (!read_power_file(base, p_node, "state", state, sizeof(state))) {
		return;
	}
	char *key = nullptr;
	char *val = nullptr;
	char *ptr = state;
	while (next_key_value(&ptr, &key, &val)) {
		if (strcmp(key, "state") == 0 && strcmp(val, "on-line") == 0) {
			*r_have_ac = true;
		}
	}
}

bool PowerX11::read_acpi() {
	bool have_battery = false;
	bool have_ac = false;
	bool charging = false;

	power_state = OS::POWERSTATE_UNKNOWN;
	seconds_left = -1;
	percent_left = -1;

	Vector<String> batteries;
	if (!list_directory(system_root + "/proc/acpi/battery", &batteries)) {
		return false;
	}
	for (int i = 0; i < batteries.size(); i++) {
		read_acpi_battery(batteries[i], &have_battery, &charging);
	}

	Vector<String> adapters;
	if (!list_directory(system_root + "/proc/acpi/ac_adapter", &adapters)) {
		return false;
	}
	for (int i = 0; i < adapters.size(); i++) {
		read_acpi_ac(adapters[i], &have_ac);
	}

	if (!have_battery) {
		power_state = OS::POWERSTATE_NO_BATTERY;
	} else if (charging) {
		power_state = OS::POWERSTATE_CHARGING;
	} else if (have_ac) {
		power_state = OS::POWERSTATE_CHARGED;
	} else {
		power_state = OS::POWERSTATE_ON_BATTERY;
	}
	return true;
}

// ---- Source 3: APM ----

bool PowerX11::read_apm() {
	FileAccess *fd = FileAccess::open(system_root + "/proc/apm", FileAccess::READ);
	if (!fd) {
		return false;
	}
	char buf[128];
	uint64_t br = fd->get_buffer(reinterpret_cast<uint8_t *>(buf), sizeof(buf) - 1);
	free_object(fd);
	if (br > sizeof(buf) - 1) {
		br = 0;
	}
	buf[br] = '\0';

	char *ptr = buf;
	int ac_status = 0;
	int battery_status = 0;
	int battery_flag = 0;
	int battery_percent = 0;
	int battery_time = 0;

	if (!next_token(&ptr)) { // driver version
		return false;
	}
	if (!next_token(&ptr)) { // BIOS version
		return false;
	}
	if (!next_token(&ptr)) { // APM flags
		return false;
	}
	if (!token_to_int(next_token(&ptr), &ac_status)) {
		return false;
	}
	if (!token_to_int(next_token(&ptr), &battery_status)) {
		return false;
	}
	if (!token_to_int(next_token(&ptr), &battery_flag)) {
		return false;
	}
	if (!token_to_int(next_token(&ptr), &battery_percent)) {
		return false;
	}
	if (!token_to_int(next_token(&ptr), &battery_time)) {
		return false;
	}
	const char *units = next_token(&ptr);
	if (!units) {
		return false;
	}
	if (strcmp(units, "min") == 0) {
		battery_time *= 60;
	}
	(void)battery_status;

	if (battery_flag == 0xFF) {
		power_state = OS::POWERSTATE_UNKNOWN;
		seconds_left = -1;
		percent_left = -1;
	} else if (battery_flag & (1 << 7)) {
		power_state = OS::POWERSTATE_NO_BATTERY;
		seconds_left = -1;
		percent_left = -1;
	} else {
		if (battery_flag & (1 << 3)) {
			power_state = OS::POWERSTATE_CHARGING;
		} else if (ac_status == 1) {
			power_state = OS::POWERSTATE_CHARGED;
		} else {
			power_state = OS::POWERSTATE_ON_BATTERY;
		}
		seconds_left = -1;
		percent_left = -1;
		if (battery_percent >= 0) {
			percent_left = battery_percent > 100 ? 100 : battery_percent;
		}
		if (battery_time >= 0) {
			seconds_left = battery_time;
		}
	}
	return true;
}

// ---- Queries ----

bool PowerX11::update_power_info() {
	// From the current kernel interface to the oldest; the first that answers wins.
	if (read_power_supply_class()) {
		return true;
	}
	if (read_acpi()) {
		return true;
	}
	if (read_apm()) {
		return true;
	}
	return false;
}

OS::PowerState PowerX11::get_power_state() {
	if (update_power_info()) {
		return power_state;
	}
	return OS::POWERSTATE_UNKNOWN;
}

int PowerX11::get_power_seconds_left() {
	if (update_power_info()) {
		return seconds_left;
	}
	return -1;
}

int PowerX11::get_power_percent_left() {
	if (update_power_info()) {
		return percent_left;
	}
	return -1;
}

PowerX11::PowerX11(const String &p_system_root) :
		system_root(p_system_root) {
}
