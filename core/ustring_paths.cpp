// Paths, URLs and addresses as text: absolute and relative paths, joining and taking
// paths apart, normalising, relative paths between directories and files, splitting a URL,
// checking the text of an IP address and decoding percent escapes.
//
// All of these are pure text operations and never touch the file system. "/" is the
// separator; "\\" is accepted as one in input.

#include "core/ustring.h"

#include "core/vector.h"

static _FORCE_INLINE_ bool is_hex_char(CharType p_char) {
	return (p_char >= '0' && p_char <= '9') || (p_char >= 'a' && p_char <= 'f') || (p_char >= 'A' && p_char <= 'F');
}

static _FORCE_INLINE_ int hex_char_value(CharType p_char) {
	if (p_char >= '0' && p_char <= '9') {
		return p_char - '0';
	}
	if (p_char >= 'a' && p_char <= 'f') {
		return p_char - 'a' + 10;
	}
	return p_char - 'A' + 10;
}

// The position of the last "/" or "\\", or -1.
static int last_separator(const String &p_path) {
	return MAX(p_path.rfind("/"), p_path.rfind("\\"));
}

// ---- Classification ----

bool String::is_abs_path() const {
	if (length() > 1) {
		return (operator[](0) == '/' || operator[](0) == '\\' || find(":/") != -1 || find(":\\") != -1);
	} else if ((length()) == 1) {
		return (operator[](0) == '/' || operator[](0) == '\\');
	}
	return false;
}

bool String::is_rel_path() const {
	return !is_abs_path();
}

bool String::is_resource_tree_path() const {
	// "::" marks a sub-resource inside a file, not a file of the tree.
	return begins_with("res://") && find("::") == -1;
}

// ---- Joining and taking apart ----

String String::plus_file(const String &p_file) const {
	if (empty()) {
		return p_file;
	}
	if (operator[](length() - 1) == '/' || (p_file.length() > 0 && p_file[0] == '/')) {
		return *this + p_file;
	}
	return *this + "/" + p_file;
}

String String::get_base_dir() const {
	int basepos = find(":/");
	if (basepos == -1) {
		basepos = find(":\\");
	}
	String rs;
	String base;
	if (basepos != -1) {
		// The root keeps the colon and the two characters after it: "res://".
		const int end = basepos + 3;
		rs = substr(end, length());
		base = substr(0, end);
	} else {
		if (begins_with("/")) {
			rs = substr(1, length());
			base = "/";
		} else {
			rs = *this;
		}
	}
	const int sep = last_separator(rs);
	if (sep == -1) {
		return base;
	}
	return base + rs.substr(0, sep);
}

String String::get_file() const {
	const int sep = last_separator(*this);
	if (sep == -1) {
		return *this;
	}
	return substr(sep + 1, length());
}

String String::get_basename() const {
	const int pos = rfind(".");
	if (pos < 0 || pos < last_separator(*this)) {
		return *this;
	}
	return substr(0, pos);
}

String String::get_extension() const {
	const int pos = rfind(".");
	if (pos < 0 || pos < last_separator(*this)) {
		return String();
	}
	return substr(pos + 1, length());
}

// ---- Normalising ----

String String::simplify_path() const {
	String s = *this;
	String drive;
	if (s.begins_with("local://")) {
		drive = "local://";
		s = s.substr(8, s.length());
	} else if (s.begins_with("res://")) {
		drive = "res://";
		s = s.substr(6, s.length());
	} else if (s.begins_with("user://")) {
		drive = "user://";
		s = s.substr(7, s.length());
	} else if (s.begins_with("/") || s.begins_with("\\")) {
		drive = s.substr(0, 1);
		s = s.substr(1, s.length() - 1);
	} else {
		int p = s.find(":/");
		if (p == -1) {
			p = s.find(":\\");
		}
		if (p != -1 && p < s.find("/")) {
			drive = s.substr(0, p + 2);
			s = s.substr(p + 2, s.length());
		}
	}

	s = s.replace("\\", "/");
	while (true) {
		const String compare = s.replace("//", "/");
		if (s == compare) {
			break;
		}
		s = compare;
	}
	const Vector<String> pieces = s.split("/", false);

	// "." is dropped; ".." drops itself and the piece kept before it, or only itself when
	// nothing is kept yet: ".." never climbs above the root.
	Vector<String> dirs;
	for (int i = 0; i < pieces.size(); i++) {
		const String &d = pieces[i];
		if (d == ".") {
			continue;
		}
		if (d == "..") {
			if (dirs.size() > 0) {
				dirs.resize(dirs.size() - 1);
			}
			continue;
		}
		dirs.push_back(d);
	}

	s = "";
	for (int i = 0; i < dirs.size(); i++) {
		if (i > 0) {
			s += "/";
		}
		s += dirs[i];
	}
	return drive + s;
}

// The directory pieces between the leading and the trailing "/" of a path that has both.
// A path that is only its root ("/") has no pieces at all.
static Vector<String> directory_pieces(const String &p_dir) {
	const String middle = p_dir.substr(1, p_dir.length() - 2);
	if (middle.empty()) {
		return Vector<String>();
	}
	return middle.split("/");
}

String String::path_to(const String &p_path) const {
	String src = this->replace("\\", "/");
	String dst = p_path.replace("\\", "/");
	if (!src.ends_with("/")) {
		src += "/";
	}
	if (!dst.ends_with("/")) {
		dst += "/";
	}

	if (src.begins_with("res://") && dst.begins_with("res://")) {
		src = src.replace("res://", "/");
		dst = dst.replace("res://", "/");
	} else if (src.begins_with("user://") && dst.begins_with("user://")) {
		src = src.replace("user://", "/");
		dst = dst.replace("user://", "/");
	} else if (src.begins_with("/") && dst.begins_with("/")) {
		// Both absolute already.
	} else {
		// Different drives or roots have no relative path between them.
		const String src_begin = src.field_at_char('/', 0);
		const String dst_begin = dst.field_at_char('/', 0);
		if (src_begin != dst_begin) {
			return p_path;
		}
		src = src.substr(src_begin.length(), src.length());
		dst = dst.substr(dst_begin.length(), dst.length());
	}

	const Vector<String> src_dirs = directory_pieces(src);
	const Vector<String> dst_dirs = directory_pieces(dst);

	int common_parent = 0;
	while (true) {
		if (src_dirs.size() == common_parent) {
			break;
		}
		if (dst_dirs.size() == common_parent) {
			break;
		}
		if (src_dirs[common_parent] != dst_dirs[common_parent]) {
			break;
		}
		common_parent++;
	}

	String dir;
	for (int i = src_dirs.size() - 1; i >= common_parent; i--) {
		dir += "../";
	}
	for (int i = common_parent; i < dst_dirs.size(); i++) {
		dir += dst_dirs[i] + "/";
	}
	if (dir.length() == 0) {
		dir = "./";
	}
	return dir;
}

String String::relative_path_to_file(const String &p_path) const {
	// The own path is taken as a directory, not reduced to its base directory.
	const String src = this->replace("\\", "/");
	const String dst = p_path.replace("\\", "/").get_base_dir();
	const String rel = src.path_to(dst);
	if (rel == dst) {
		return p_path; // No relative form exists.
	}
	return rel + p_path.get_file();
}

// ---- URLs and addresses ----

// The value of a port text that passed is_valid_integer, as to_int would read it, but
// saturated instead of reported: a URL from outside with a huge port is just invalid.
static int read_port(const String &p_text) {
	int64_t value = 0;
	bool negative = false;
	for (int i = 0; i < p_text.length(); i++) {
		const CharType c = p_text[i];
		if (c == '-' && value == 0) {
			negative = !negative;
		} else if (c >= '0' && c <= '9') {
			value = value * 10 + (c - '0');
			if (value > INT32_MAX) {
				value = int64_t(INT32_MAX) + 1;
			}
		}
	}
	if (negative) {
		value = -value;
	}
	return int(CLAMP<int64_t>(value, INT32_MIN, INT32_MAX));
}

Error String::parse_url(String &r_scheme, String &r_host, int &r_port, String &r_path) const {
	// Splits into scheme://host:port/path, dropping user information before an "@".
	String base = *this;
	r_scheme = "";
	r_host = "";
	r_port = 0;
	r_path = "";
	int pos = base.find("://");
	if (pos != -1) {
		r_scheme = base.substr(0, pos + 3).to_lower();
		base = base.substr(pos + 3, base.length() - pos - 3);
	}
	pos = base.find("/");
	if (pos != -1) {
		r_path = base.substr(pos, base.length() - pos);
		base = base.substr(0, pos);
	}
	pos = base.find("@");
	if (pos != -1) {
		base = base.substr(pos + 1, base.length() - pos - 1);
	}
	if (base.begins_with("[")) {
		// An IPv6 host in brackets may hold ":" itself.
		pos = base.rfind("]");
		if (pos == -1) {
			return ERR_INVALID_PARAMETER;
		}
		r_host = base.substr(1, pos - 1);
		base = base.substr(pos + 1, base.length() - pos - 1);
	} else {
		if (base.find(":") != base.rfind(":")) {
			return ERR_INVALID_PARAMETER;
		}
		pos = base.rfind(":");
		if (pos == -1) {
			r_host = base;
			base = "";
		} else {
			r_host = base.substr(0, pos);
			base = base.substr(pos, base.length() - pos);
		}
	}
	if (r_host.empty()) {
		return ERR_INVALID_PARAMETER;
	}
	r_host = r_host.to_lower();
	if (base.begins_with(":")) {
		base = base.substr(1, base.length() - 1);
		if (!base.is_valid_integer()) {
			return ERR_INVALID_PARAMETER;
		}
		r_port = read_port(base);
		if (r_port < 1 || r_port > 65535) {
			return ERR_INVALID_PARAMETER;
		}
	}
	return OK;
}

// A dotted IPv4 address: four decimal pieces, each 0 to 255. Signs are not part of an
// address, so only digits are accepted.
static bool is_valid_ipv4_address(const String &p_text) {
	const Vector<String> ip = p_text.split(".");
	if (ip.size() != 4) {
		return false;
	}
	for (int i = 0; i < ip.size(); i++) {
		const String &n = ip[i];
		if (n.empty() || n.length() > 3) {
			return false;
		}
		for (int j = 0; j < n.length(); j++) {
			if (n[j] < '0' || n[j] > '9') {
				return false;
			}
		}
		const int val = n.to_int();
		if (val < 0 || val > 255) {
			return false;
		}
	}
	return true;
}

// An IPv6 address: at most eight groups of one to four hexadecimal digits, the last two
// of which may be written as a dotted IPv4 address, and at most one "::" standing for one
// or more zero groups. Without "::" all eight groups must be there.
static bool is_valid_ipv6_address(const String &p_text) {
	const int len = p_text.length();
	const int double_colon = p_text.find("::");
	if (double_colon != -1 && p_text.find("::", double_colon + 1) != -1) {
		return false; // Two "::", or ":::".
	}
	// A single ":" at either end has no group on its other side.
	if (p_text[0] == ':' && double_colon != 0) {
		return false;
	}
	if (p_text[len - 1] == ':' && double_colon != len - 2) {
		return false;
	}

	const Vector<String> pieces = p_text.split(":");
	int groups = 0;
	for (int i = 0; i < pieces.size(); i++) {
		const String &piece = pieces[i];
		if (piece.empty()) {
			continue; // Only the sides of the one "::" are empty here.
		}
		if (piece.find(".") != -1) {
			// An IPv4 tail takes the place of the last two groups.
			if (i != pieces.size() - 1 || !is_valid_ipv4_address(piece)) {
				return false;
			}
			groups += 2;
			continue;
		}
		if (piece.length() > 4) {
			return false;
		}
		for (int j = 0; j < piece.length(); j++) {
			if (!is_hex_char(piece[j])) {
				return false;
			}
		}
		groups++;
	}
	if (double_colon == -1) {
		return groups == 8;
	}
	return groups <= 7;
}

bool String::is_valid_ip_address() const {
	if (empty()) {
		return false;
	}
	if (find(":") >= 0) {
		return is_valid_ipv6_address(*this);
	}
	return is_valid_ipv4_address(*this);
}

String String::http_unescape() const {
	// Escapes become bytes; every other character goes in as its own UTF-8 bytes (a
	// character widened from an 8-bit byte as that byte again), and the bytes are then
	// read as UTF-8. So "%C3%A9" and a plain "é" both give the one character é.
	ByteString bytes;
	const int len = length();
	const CharType *src = c_str();
	for (int i = 0; i < len; i++) {
		const CharType c = src[i];
		if (c == '%' && i + 2 < len && is_hex_char(src[i + 1]) && is_hex_char(src[i + 2])) {
			bytes += char(hex_char_value(src[i + 1]) * 16 + hex_char_value(src[i + 2]));
			i += 2;
		} else if (c < 0x80) {
			// ASCII, or a negative character that was widened from this very byte.
			bytes += char(c);
		} else {
			const ByteString encoded = String::chr(c).utf8();
			for (int j = 0; j < encoded.length(); j++) {
				bytes += encoded[j];
			}
		}
	}
	// An escaped NUL ends the text, as the 0 byte ends every 8-bit text.
	return String::utf8(bytes.get_data());
}
