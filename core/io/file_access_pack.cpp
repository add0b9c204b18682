#include "core/io/file_access_pack.h"

#include <cstring>

#include "core/crypto/crypto_core.h"

PackRegistry *PackRegistry::singleton = nullptr;

// ---- Keys and paths ----

PackPathKey PackPathKey::of(const String &p_path) {
	const ByteString cs = p_path.utf8();
	uint8_t hash[16] = {};
	CryptoCore::md5(reinterpret_cast<const uint8_t *>(cs.get_data()), cs.length(), hash);
	PackPathKey key;
	// Each half of the digest is read little-endian: counting down leaves hash[0] in the lowest
	// byte of a and hash[8] in the lowest byte of b. A digest beginning 02 01 with zeros up to
	// hash[7] gives a = 0x0102.
	for (int i = 7; i >= 0; i--) {
		key.a = (key.a << 8) | hash[i];
		key.b = (key.b << 8) | hash[8 + i];
	}
	return key;
}

bool PackRegistry::is_safe_path(const String &p_path) {
	if (!p_path.begins_with("res://")) {
		return false;
	}
	const String rest = p_path.substr(6);
	if (rest.begins_with("/") || rest.begins_with("\\")) {
		return false;
	}
	if (rest.utf8().length() >= 256) {
		return false;
	}
	const int len = rest.length();
	int from = 0;
	for (int i = 0; i <= len; i++) {
		if (i < len && rest[i] == 0) {
			return false;
		}
		if (i == len || rest[i] == '/' || rest[i] == '\\') {
			if (i - from == 2 && rest[from] == '.' && rest[from + 1] == '.') {
				return false;
			}
			from = i + 1;
		}
	}
	return true;
}

// ---- PackRegistry ----

void PackRegistry::add_pack_source(PackSource *p_source) {
	ERR_FAIL_NULL(p_source);
	RWLockWrite w(lock);
	sources.push_back(p_source);
}

bool PackRegistry::add_pack(const String &p_path, bool p_replace_files, uint64_t p_offset) {
	// The sources register through add_path, which takes the lock itself: the sources read
	// their packs through FileAccess::open, which asks the registry.
	Vector<PackSource *> list;
	{
		RWLockRead r(lock);
		list = sources;
	}
	// Sources are asked in the order they were added, and the first to accept the pack ends the
	// search.
	for (int i = 0; i < list.size(); i++) {
		if (list[i]->try_open_pack(p_path, p_replace_files, p_offset)) {
			return true;
		}
	}
	return false;
}

bool PackRegistry::add_path(const String &p_pack_path, const String &p_path, uint64_t p_offset, uint64_t p_size,
		const uint8_t *p_md5, PackSource *p_src, bool p_replace_files, bool p_pack_in_pack) {
	if (!is_safe_path(p_path)) {
		ERR_PRINT("Skipping the packed file \"" + p_path + "\" of \"" + p_pack_path + "\": only paths inside \"res://\" are served from packs.");
		return false;
	}
	const PackPathKey key = PackPathKey::of(p_path);

	PackEntry pe;
	pe.pack_path = p_pack_path;
	pe.offset = p_offset;
	pe.size = p_size;
	if (p_md5) {
		memcpy(pe.md5, p_md5, 16);
	}
	pe.src = p_src;
	pe.pack_in_pack = p_pack_in_pack;

	// The lookup and the insertion share one write lock, so two threads adding the same path
	// cannot both find it absent.
	RWLockWrite w(lock);
	Map<PackPathKey, PackEntry>::Element *existing = entries.find(key);
	if (existing) {
		// Without replacement the first registration wins and the caller gets false; with it, the
		// newer pack's position, size and source take over the path.
		if (!p_replace_files) {
			return false;
		}
		existing->value() = pe;
		// The tree already holds the path.
		return true;
	}
	entries.insert(key, pe);

	String p = p_path;
	const int scheme = p.find("res://");
	if (scheme != -1) {
		p = p.substr(0, scheme) + p.substr(scheme + 6);
	}
	PackDir *cd = root;
	const int last_slash = p.rfind("/");
	if (last_slash != -1) {
		const Vector<String> dirs = p.substr(0, last_slash).split("/");
		for (int i = 0; i < dirs.size(); i++) {
			Map<String, PackDir *>::Element *sub = cd->subdirs.find(dirs[i]);
			if (sub) {
				cd = sub->value();
			} else {
				PackDir *pd = new_object<PackDir>();
				pd->name = dirs[i];
				pd->parent = cd;
				cd->subdirs[pd->name] = pd;
				cd = pd;
			}
		}
	}
	const String filename = p_path.get_file();
	if (!filename.empty()) {
		cd->files.insert(filename);
	}
	return true;
}

FileAccess *PackRegistry::try_open_path(const String &p_path) {
	const PackPathKey key = PackPathKey::of(p_path);
	PackEntry pe;
	{
		RWLockRead r(lock);
		const Map<PackPathKey, PackEntry>::Element *e = entries.find(key);
		if (!e || e->value().offset == 0) {
			return nullptr;
		}
		// Copied out so that the lock is released before get_file opens the pack, which may come
		// back to the registry. The copy also stays intact if another thread replaces the entry
		// meanwhile.
		pe = e->value();
	}
	return pe.src->get_file(p_path, &pe);
}

bool PackRegistry::has_path(const String &p_path) const {
	const PackPathKey key = PackPathKey::of(p_path);
	RWLockRead r(lock);
	return entries.has(key);
}

void PackRegistry::install_dir_access() {
	// A second run would save DirAccessPack::create as the function to restore, losing the real
	// one.
	if (dir_access_installed) {
		return;
	}
	saved_res_dir_create = DirAccess::get_create_func(DirAccess::ACCESS_RESOURCES);
	DirAccess::set_create_func(DirAccess::ACCESS_RESOURCES, DirAccessPack::create);
	dir_access_installed = true;
}

// Children go first, since the parent's map is what leads to them.
void PackRegistry::_free_dir(PackDir *p_dir) {
	for (Map<String, PackDir *>::Element *E = p_dir->subdirs.front(); E; E = E->next()) {
		_free_dir(E->value());
	}
	free_object(p_dir);
}

PackRegistry::PackRegistry() {
	root = new_object<PackDir>();
	singleton = this;
	add_pack_source(new_object<PackedSourcePCK>());
}

PackRegistry::~PackRegistry() {
	// Restores the saved function only while ours is still installed, so a function set later by
	// someone else is kept.
	if (dir_access_installed && DirAccess::get_create_func(DirAccess::ACCESS_RESOURCES) == DirAccessPack::create) {
		DirAccess::set_create_func(DirAccess::ACCESS_RESOURCES, saved_res_dir_create);
	}
	for (int i = 0; i < sources.size(); i++) {
		free_object(sources[i]);
	}
	sources.clear();
	_free_dir(root);
	root = nullptr;
	entries.clear();
	if (singleton == this) {
		singleton = nullptr;
	}
}

// ---- PackedSourcePCK ----

namespace {

// A record of a pack's table, checked whole before anything is registered.
struct PackRecord {
	String path;
	uint64_t offset = 0;
	uint64_t size = 0;
	uint8_t md5[16];
	bool too_long = false;
};

// Bytes of a table record besides its path: position, size, digest.
const uint64_t RECORD_FIXED = 8 + 8 + 16;
// 4 bytes of magic, 16 of version fields, 64 reserved and 4 of file count make 88.
const uint64_t HEADER_SIZE = 88;
// Paths longer than this are never registered (their names are limited to 256 bytes).
const uint32_t MAX_PATH_BYTES = 4096;

} // namespace

// Looks for a pack at p_offset or, when that is 0 and the file does not start with the magic, for
// one appended to another file. False means that nothing was registered; true does not promise
// that each file was, as add_path may refuse some.
bool PackedSourcePCK::try_open_pack(const String &p_path, bool p_replace_files, uint64_t p_offset) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f) {
		return false;
	}
	const uint64_t file_len = f->get_len();

	f->seek(p_offset);
	uint32_t magic = f->get_32();
	uint64_t start = p_offset;

	if (magic != PACK_HEADER_MAGIC) {
		if (p_offset != 0) {
			free_object(f);
			ERR_FAIL_V(false);
		}
		// An appended pack: the last 12 bytes give its size and repeat the magic.
		if (file_len < 12 + HEADER_SIZE) {
			free_object(f);
			return false;
		}
		f->seek(file_len - 4);
		magic = f->get_32();
		if (magic != PACK_HEADER_MAGIC) {
			free_object(f);
			return false;
		}
		f->seek(file_len - 12);
		const uint64_t ds = f->get_64();
		// Keeps the subtraction below from wrapping. In a 1000-byte file with ds = 600, the
		// trailer begins at 988 and the pack at 388.
		if (ds > file_len - 12) {
			free_object(f);
			return false;
		}
		start = file_len - 12 - ds;
		f->seek(start);
		magic = f->get_32();
		if (magic != PACK_HEADER_MAGIC) {
			free_object(f);
			return false;
		}
	}

	// The first test must come first: with start beyond the end, the unsigned difference would
	// wrap to a huge value and pass.
	if (start > file_len || file_len - start < HEADER_SIZE) {
		free_object(f);
		ERR_FAIL_V_MSG(false, "The pack \"" + p_path + "\" ends inside its header.");
	}

	const uint32_t version = f->get_32();
	const uint32_t ver_major = f->get_32();
	const uint32_t ver_minor = f->get_32();
	f->get_32(); // The patch version plays no part.

	if (version != PACK_FORMAT_VERSION) {
		free_object(f);
		ERR_FAIL_V_MSG(false, "Pack version unsupported: " + String::num(version) + ".");
	}
	// 3.4 is accepted; 3.5 and 4.0 are refused.
	if (ver_major > 3 || (ver_major == 3 && ver_minor > 4)) {
		free_object(f);
		ERR_FAIL_V_MSG(false, "Pack created with a newer version of the engine: " + String::num(ver_major) + "." + String::num(ver_minor) + ".");
	}

	for (int i = 0; i < 16; i++) {
		f->get_32(); // Reserved.
	}
	const int32_t file_count = int32_t(f->get_32());

	// The whole table is read and checked before anything is registered, so that a damaged
	// pack leaves the registry as it was.
	Vector<PackRecord> records;
	uint64_t table_pos = start + HEADER_SIZE;
	bool damaged = false;
	String damage;
	// A record takes at least 36 bytes, its length field included, so 360 bytes after the header
	// allow at most 10 files. This stops an absurd count before the loop starts.
	if (file_count > 0 && uint64_t(file_count) > (file_len - table_pos) / (4 + RECORD_FIXED)) {
		damaged = true;
		damage = "its file count exceeds what the file can hold";
	}
	Vector<uint8_t> name_buf;
	for (int i = 0; !damaged && i < file_count; i++) {
		// table_pos marks the start of the current record and moves in step with the read cursor.
		// The checks below keep it within file_len, so this cannot wrap.
		uint64_t left = file_len - table_pos;
		if (left < 4) {
			damaged = true;
			damage = "its file table runs past the end of the file";
			break;
		}
		const uint32_t sl = f->get_32();
		left -= 4;
		// With 40 bytes left after the length field, a path of 8 bytes just leaves room for the
		// fixed 32; one of 9 is refused.
		if (uint64_t(sl) > left || left - sl < RECORD_FIXED) {
			damaged = true;
			damage = "its file table runs past the end of the file";
			break;
		}
		PackRecord rec;
		if (sl > MAX_PATH_BYTES) {
			// Far longer than any path that is served: passed over without reading it in.
			f->seek(f->get_position() + sl);
			rec.too_long = true;
		} else {
			name_buf.resize(int(sl) + 1);
			uint8_t *nb = name_buf.ptrw();
			if (f->get_buffer(nb, sl) != sl) {
				damaged = true;
				damage = "its file table cannot be read";
				break;
			}
			nb[sl] = 0;
			rec.path.parse_utf8(reinterpret_cast<const char *>(nb), int(strlen(reinterpret_cast<const char *>(nb))));
		}
		uint64_t ofs = f->get_64();
		rec.size = f->get_64();
		f->get_buffer(rec.md5, 16);
		table_pos += 4 + sl + RECORD_FIXED;

		// Stored positions count from p_offset, not from start. For a pack found through its
		// trailer p_offset is 0, so they count from the beginning of the file.
		if (ofs > UINT64_MAX - p_offset) {
			damaged = true;
			damage = "a file's position is out of range";
			break;
		}
		ofs += p_offset;
		// Written as a subtraction so that a huge size cannot overflow a sum. In a 1000-byte file,
		// offset 900 allows a size of 100 but not 101.
		if (ofs > file_len || rec.size > file_len - ofs) {
			damaged = true;
			damage = "the data of \"" + rec.path + "\" lies past the end of the file";
			break;
		}
		rec.offset = ofs;
		records.push_back(rec);
	}
	free_object(f);
	if (damaged) {
		ERR_FAIL_V_MSG(false, "Refusing the damaged pack \"" + p_path + "\": " + damage + ".");
	}

	PackRegistry *registry = PackRegistry::get_singleton();
	ERR_FAIL_NULL_V(registry, false);
	// Asked before the records are registered, so the pack's own contents cannot change the
	// answer. It decides how get_file reopens the pack later.
	const bool pack_in_pack = registry->has_path(p_path);
	for (int i = 0; i < records.size(); i++) {
		const PackRecord &rec = records[i];
		if (rec.too_long) {
			ERR_PRINT("Skipping a packed file of \"" + p_path + "\" whose path is too long.");
			continue;
		}
		registry->add_path(p_path, rec.path, rec.offset, rec.size, rec.md5, this, p_replace_files, pack_in_pack);
	}
	return true;
}

FileAccess *PackedSourcePCK::get_file(const String &p_path, PackEntry *p_entry) {
	(void)p_path;
	FileAccess *f = nullptr;
	// A pack that itself lies in a pack has to be opened through FileAccess::open, which consults
	// the registry; any other is opened directly on its path.
	if (p_entry->pack_in_pack) {
		f = FileAccess::open(p_entry->pack_path, FileAccess::READ);
	} else {
		f = FileAccess::create_for_path(p_entry->pack_path);
		if (f && f->reopen(p_entry->pack_path, FileAccess::READ) != OK) {
			free_object(f);
			f = nullptr;
		}
	}
	// Without the pack there is nothing to view; the caller falls back to the back end.
	ERR_FAIL_COND_V(!f, nullptr);
	return new_object<FileAccessPack>(*p_entry, f);
}

// ---- FileAccessPack ----

FileAccessPack::FileAccessPack(const PackEntry &p_entry, FileAccess *p_pack_file) :
		entry(p_entry), pack_file(p_pack_file) {
	pack_file->seek(entry.offset);
}

FileAccessPack::~FileAccessPack() {
	if (pack_file) {
		free_object(pack_file);
		pack_file = nullptr;
	}
}

// A view is ready once constructed and cannot be pointed at another path.
Error FileAccessPack::_open(const String &p_path, int p_mode_flags) {
	(void)p_path;
	(void)p_mode_flags;
	ERR_FAIL_V(ERR_UNAVAILABLE);
}

void FileAccessPack::close() {
	pack_file->close();
}

bool FileAccessPack::is_open() const {
	return pack_file->is_open();
}

void FileAccessPack::seek(uint64_t p_position) {
	// Seeking exactly to the end does not set the flag; the next read there does. Seeking back
	// inside clears it, which lets get_buffer read again.
	at_eof = p_position > entry.size;
	pack_file->seek(entry.offset + p_position);
	pos = p_position;
}

void FileAccessPack::seek_end(int64_t p_position) {
	// A negative p_position wraps in unsigned arithmetic to the intended place: size 100 and -10
	// give 90.
	seek(entry.size + p_position);
}

uint8_t FileAccessPack::get_8() const {
	if (pos >= entry.size) {
		at_eof = true;
		return 0;
	}
	pos++;
	return pack_file->get_8();
}

uint64_t FileAccessPack::get_buffer(uint8_t *p_dst, uint64_t p_length) const {
	ERR_FAIL_COND_V(!p_dst && p_length > 0, -1);
	if (at_eof) {
		return 0;
	}
	uint64_t to_read = p_length;
	if (pos >= entry.size) {
		to_read = 0;
		at_eof = true;
	} else if (p_length > entry.size - pos) {
		to_read = entry.size - pos;
		at_eof = true;
	}
	if (to_read == 0) {
		return 0;
	}
	uint64_t got = pack_file->get_buffer(p_dst, to_read);
	// The value -1 marks a refused read; added to pos, it would move the position back by one.
	if (got == uint64_t(-1)) {
		got = 0;
	}
	// The position moves by what was read, so a short read leaves it at the true end.
	if (got < to_read) {
		at_eof = true;
	}
	pos += got;
	return got;
}

void FileAccessPack::set_endian_swap(bool p_swap) {
	FileAccess::set_endian_swap(p_swap);
	pack_file->set_endian_swap(p_swap);
}

void FileAccessPack::flush() {
	ERR_FAIL();
}

void FileAccessPack::store_8(uint8_t p_dest) {
	(void)p_dest;
	ERR_FAIL();
}

void FileAccessPack::store_buffer(const uint8_t *p_src, uint64_t p_length) {
	(void)p_src;
	(void)p_length;
	ERR_FAIL();
}

// ---- DirAccessPack ----

DirAccess *DirAccessPack::create() {
	return new_object<DirAccessPack>();
}

DirAccessPack::DirAccessPack() {
	PackRegistry *registry = PackRegistry::get_singleton();
	// Without a registry current stays null, which the methods below test before using the tree.
	current = registry ? registry->get_root() : nullptr;
}

DirAccessPack::~DirAccessPack() {
	list_dirs.clear();
	list_files.clear();
}

// Resolves a directory path to its tree node, or null if a name is missing. The node stays valid
// after the lock is released, because nodes are freed only when the registry is destroyed.
PackDir *DirAccessPack::_find_dir(const String &p_dir) const {
	if (!current) {
		return nullptr;
	}
	// A bare ".." at the root gives null, so change_dir reports an error there. Inside a longer
	// path, the loop below stays at the root instead.
	if (p_dir == "..") {
		return current->parent;
	}
	String du = p_dir.replace("\\", "/");
	bool absolute = false;
	if (du.begins_with("res://")) {
		du = du.substr(6);
		absolute = true;
	}
	du = du.simplify_path();
	if (du.empty()) {
		du = ".";
	}
	if (du.begins_with("/")) {
		du = du.substr(1);
		absolute = true;
	}
	const Vector<String> paths = du.split("/");

	PackRegistry *registry = PackRegistry::get_singleton();
	PackDir *pd = absolute ? registry->get_root() : current;
	RWLockRead r(registry->get_lock());
	for (int i = 0; i < paths.size(); i++) {
		const String &p = paths[i];
		// An empty name ("/" alone, or a doubled slash) stands for the directory it is in.
		if (p == "." || p.empty()) {
			continue;
		} else if (p == "..") {
			if (pd->parent) {
				pd = pd->parent;
			}
		} else {
			const Map<String, PackDir *>::Element *sub = pd->subdirs.find(p);
			if (!sub) {
				return nullptr;
			}
			pd = sub->value();
		}
	}
	return pd;
}

Error DirAccessPack::list_dir_begin() {
	list_dirs.clear();
	list_files.clear();
	ERR_FAIL_COND_V(!current, ERR_UNCONFIGURED);
	// The names are copied under the lock, so get_next can run without it and files added during a
	// listing do not disturb it.
	RWLockRead r(PackRegistry::get_singleton()->get_lock());
	for (const Map<String, PackDir *>::Element *E = current->subdirs.front(); E; E = E->next()) {
		list_dirs.push_back(E->key());
	}
	for (const Set<String>::Element *E = current->files.front(); E; E = E->next()) {
		list_files.push_back(E->get());
	}
	return OK;
}

// Returns directories first, then files, removing each name as it goes; cdir records which kind
// the last one was. An empty string ends the listing.
String DirAccessPack::get_next() {
	if (list_dirs.size()) {
		cdir = true;
		String d = list_dirs.front()->get();
		list_dirs.pop_front();
		return d;
	} else if (list_files.size()) {
		cdir = false;
		String f = list_files.front()->get();
		list_files.pop_front();
		return f;
	}
	return String();
}

void DirAccessPack::list_dir_end() {
	list_dirs.clear();
	list_files.clear();
}

Error DirAccessPack::change_dir(String p_dir) {
	PackDir *pd = _find_dir(p_dir);
	// A failed change leaves the current directory as it was.
	if (!pd) {
		return ERR_INVALID_PARAMETER;
	}
	current = pd;
	return OK;
}

String DirAccessPack::get_current_dir() {
	if (!current) {
		return "res://";
	}
	String p = current->name;
	// Builds the path from the inside out: from "b" inside "a", p goes from "b" to "a/b".
	for (PackDir *pd = current->parent; pd; pd = pd->parent) {
		p = pd->name.plus_file(p);
	}
	return "res://" + p;
}

bool DirAccessPack::file_exists(String p_file) {
	// Paths are looked up in the pack tree as they are: a "res://" path from the root, a
	// relative one from the current directory. Other roots are never in a pack.
	if (p_file.find("://") != -1 && !p_file.begins_with("res://")) {
		return false;
	}
	const PackDir *pd = _find_dir(p_file.get_base_dir());
	if (!pd) {
		return false;
	}
	// _find_dir has released its own lock by now, and add_path may be inserting into this set.
	RWLockRead r(PackRegistry::get_singleton()->get_lock());
	return pd->files.has(p_file.get_file());
}

bool DirAccessPack::dir_exists(String p_dir) {
	if (p_dir.find("://") != -1 && !p_dir.begins_with("res://")) {
		return false;
	}
	return _find_dir(p_dir) != nullptr;
}
