/*
 * Presents a file of separately compressed blocks as one plain byte sequence, either for reading
 * or for writing. Reading holds one decompressed block at a time: open_after_magic loads the block
 * table, and get_buffer and seek call _load_block when the position leaves the current block.
 * Writing gathers everything in memory, and _write_out compresses it in one go when
 * flush_and_check or close asks for it. The base file f is set only while open and is freed by
 * close. configure must come before opening for writing, and the magic it sets is also what
 * reading compares against.
 */
#include "core/io/file_access_compressed.h"

#include <cstring>

#include "core/error_macros.h"

// The write buffer doubles from here.
static const uint32_t INITIAL_WRITE_CAPACITY = 256;
// The buffer is a byte vector and the stored total 32 bits: stay well inside both.
static const uint64_t MAX_WRITE_SIZE = uint64_t(1) << 30;

// The magic is brought to exactly four one-byte characters: longer ones are cut and shorter ones
// padded, so "AB" becomes "AB" and two spaces.
void FileAccessCompressed::configure(const String &p_magic, int p_mode) {
	magic = "";
	for (int i = 0; i < 4; i++) {
		magic += i < p_magic.length() ? CharType(p_magic[i] & 0xFF) : CharType(' ');
	}
	compression_mode = p_mode;
	block_size = 4096;
}

// Expects the base to stand just behind the four magic bytes. On success this object owns the
// base; on each failure f is null again and the base still belongs to the caller, who must free
// it. The mode and block size found in the file replace the configured ones.
Error FileAccessCompressed::open_after_magic(FileAccess *p_base) {
	f = p_base;
	write_error = OK;
	compression_mode = int(f->get_32());
	block_size = f->get_32();
	// Zero would divide by zero below, and it is also the mark _write_out leaves in a file whose
	// compression failed.
	if (block_size == 0 || block_size > MAX_BLOCK_SIZE) {
		f = nullptr;
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	read_total = f->get_32();
	// The last block holds the remainder and may be empty: 10000 bytes in blocks of 4096 make 3
	// blocks (4096, 4096, 1808), and 8192 bytes also make 3, the last with 0 bytes.
	const uint64_t bc = read_total / block_size + 1;

	// Every count is held against the bytes the file really has before it sizes anything.
	const uint64_t len = f->get_len();
	const uint64_t table_start = f->get_position();
	if (f->eof_reached() || table_start > len || bc * 4 > len - table_start) {
		f = nullptr;
		ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "The block table of the compressed file is larger than the file.");
	}
	// The table stores sizes only. Offsets are their running sum, as the blocks lie back to back
	// behind the table.
	uint64_t offset = table_start + bc * 4;
	uint32_t max_csize = 0;
	block_table.resize(int(bc));
	for (uint64_t i = 0; i < bc; i++) {
		ReadBlock rb;
		rb.offset = offset;
		rb.csize = f->get_32();
		offset += rb.csize;
		if (offset > len) {
			block_table.clear();
			f = nullptr;
			ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "The compressed blocks are larger than the file.");
		}
		block_table.write_access[int(i)] = rb;
		if (rb.csize > max_csize) {
			max_csize = rb.csize;
		}
	}

	// Sized for the largest compressed block, so one buffer serves them all.
	compressed_buffer.resize(int(max_csize));
	// No block holds more than the whole file: a large stored block size costs nothing
	// for a small file.
	buffer.resize(int(read_total < block_size ? read_total : block_size));
	read_eof = false;
	at_end = read_total == 0;
	block_count = uint32_t(bc);
	read_error = OK;

	// Reading the table has left the base exactly at the first block, so no seek is needed.
	if (_load_block(0) != OK) {
		block_table.clear();
		compressed_buffer.clear();
		buffer.clear();
		f = nullptr;
		return ERR_FILE_CORRUPT;
	}
	return OK;
}

// Reads from wherever the base stands, so the caller must have it at the start of this block.
// After a successful load it stands at the start of the next one, which lets get_buffer go on
// without seeking.
Error FileAccessCompressed::_load_block(uint32_t p_block) const {
	const uint32_t csize = block_table[int(p_block)].csize;
	const uint32_t expected = p_block == block_count - 1 ? uint32_t(read_total % block_size) : block_size;
	// Whatever happens below, the buffer no longer holds the block it held; a failed
	// block leaves the position at its start and is read again by the next seek into it.
	current_block = p_block;
	current_block_size = 0;
	block_position = 0;
	const uint64_t got = csize ? f->get_buffer(compressed_buffer.ptrw(), csize) : 0;
	read_pointer = buffer.ptrw();
	const int ret = got == csize ? Compression::decompress(read_pointer, int(expected), compressed_buffer.ptr(), int(csize), compression_mode) : -1;
	// The length is compared as well as the sign, because a FastLZ failure comes back as 0 and not
	// as a negative number.
	if (ret < 0 || uint32_t(ret) != expected) {
		read_error = ERR_FILE_CORRUPT;
		at_end = true;
		ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "A block of the compressed file does not decompress to its length.");
	}
	current_block_size = expected;
	return OK;
}

Error FileAccessCompressed::_open(const String &p_path, int p_mode_flags) {
	ERR_FAIL_COND_V(p_mode_flags == READ_WRITE, ERR_UNAVAILABLE);
	// Without a block size nothing could be written; refuse before the target is touched.
	ERR_FAIL_COND_V_MSG((p_mode_flags & WRITE) && block_size == 0, ERR_UNCONFIGURED,
			"A compressed file must be configured before it is written.");

	// Closing the earlier file writes out what it still holds unsaved.
	if (f) {
		close();
	}

	Error err;
	FileAccess *base = FileAccess::open(p_path, p_mode_flags, &err);
	if (!base) {
		return err;
	}

	write_error = OK;
	if (p_mode_flags & WRITE) {
		f = base;
		buffer.clear();
		writing = true;
		unsaved = true;
		write_position = 0;
		write_max = 0;
		write_capacity = INITIAL_WRITE_CAPACITY;
		buffer.resize(int(write_capacity));
		write_pointer = buffer.ptrw();
		return OK;
	}

	uint8_t rmagic[4] = {};
	base->get_buffer(rmagic, 4);
	bool same = magic.length() == 4;
	for (int i = 0; same && i < 4; i++) {
		same = rmagic[i] == uint8_t(magic[i]);
	}
	// A wrong magic and a damaged header or first block give the same error to the caller.
	if (!same || open_after_magic(base) != OK) {
		free_object(base);
		return ERR_FILE_UNRECOGNIZED;
	}
	return OK;
}

// Lays out the magic, mode, block size, total length, one size per block, the blocks and the magic
// again. With 3 blocks the header takes 16 bytes and the table 12, so the first block starts at
// byte 28. The blocks are compressed before anything is written, because their sizes come first in
// the file.
void FileAccessCompressed::_write_out() {
	// Cleared up front, so that close does not repeat a write that has failed.
	unsaved = false;
	const uint64_t bc = write_max / block_size + 1;
	Vector<uint8_t> packed;
	Vector<uint32_t> sizes;
	sizes.resize(int(bc));
	bool failed = false;
	for (uint64_t i = 0; i < bc; i++) {
		const int bl = int(i == bc - 1 ? write_max % block_size : block_size);
		const int bound = Compression::get_max_compressed_buffer_size(bl, compression_mode);
		const int start = packed.size();
		// Room for the worst case is added at the end, then cut back below to what the block
		// really took.
		if (bound <= 0 || packed.resize(start + bound) != OK) {
			failed = true;
			break;
		}
		const int s = Compression::compress(packed.ptrw() + start, buffer.ptr() + i * block_size, bl, compression_mode);
		if (s <= 0) {
			failed = true;
			break;
		}
		packed.resize(start + s);
		sizes.write_access[int(i)] = uint32_t(s);
	}

	// Written again after more data came: from the front, over the earlier file. Bytes an
	// earlier, longer file left after the trailing magic are never read.
	f->seek(0);
	for (int i = 0; i < 4; i++) {
		f->store_8(uint8_t(magic[i]));
	}
	f->store_32(uint32_t(compression_mode));
	if (failed) {
		// A block size of 0 makes every reader refuse the file, so a failed write can
		// never be read back as other data.
		f->store_32(0);
		f->store_32(uint32_t(write_max));
		ERR_PRINT("A block could not be compressed; the compressed file was written unreadable.");
		if (write_error == OK) {
			write_error = ERR_CANT_CREATE;
		}
	} else {
		f->store_32(block_size);
		f->store_32(uint32_t(write_max));
		for (uint64_t i = 0; i < bc; i++) {
			f->store_32(sizes[int(i)]);
		}
		f->store_buffer(packed.ptr(), uint64_t(packed.size()));
		for (int i = 0; i < 4; i++) {
			f->store_8(uint8_t(magic[i]));
		}
	}
	const Error err = f->flush_and_check();
	// The first error is kept; a later success does not hide it.
	if (write_error == OK) {
		write_error = err;
	}
}

// Does nothing when no file is open. The result of a write made here is kept in write_error, which
// get_error still returns after closing, until the next open resets it.
void FileAccessCompressed::close() {
	if (!f) {
		return;
	}
	if (writing) {
		if (unsaved) {
			_write_out();
		}
		buffer.clear();
		write_pointer = nullptr;
		writing = false;
	} else {
		buffer.clear();
		compressed_buffer.clear();
		block_table.clear();
		read_pointer = nullptr;
	}
	free_object(f);
	f = nullptr;
}

// Drops the gathered data without _write_out and has the base discard its side too. A file open
// for reading has nothing to discard and is closed normally.
void FileAccessCompressed::close_discarding() {
	if (!f || !writing) {
		close();
		return;
	}
	buffer.clear();
	write_pointer = nullptr;
	writing = false;
	f->close_discarding();
	free_object(f);
	f = nullptr;
}

bool FileAccessCompressed::is_open() const {
	return f != nullptr;
}

void FileAccessCompressed::seek(uint64_t p_position) {
	ERR_FAIL_COND(!f);
	if (writing) {
		// A writer can go back to overwrite but not past its end, so the data never has a gap.
		ERR_FAIL_COND(p_position > write_max);
		write_position = p_position;
		return;
	}
	ERR_FAIL_COND(p_position > read_total);
	if (p_position == read_total) {
		// No block starts at the end, so only the flag is set and the loaded block stays as it is.
		at_end = true;
		return;
	}
	at_end = false;
	read_eof = false;
	const uint32_t block = uint32_t(p_position / block_size);
	// The same block is loaded again after an error, since a failed load leaves no data in the
	// buffer.
	if (block != current_block || read_error != OK) {
		f->seek(block_table[int(block)].offset);
		if (_load_block(block) != OK) {
			return;
		}
	}
	read_error = OK;
	block_position = p_position % block_size;
}

void FileAccessCompressed::seek_end(int64_t p_position) {
	ERR_FAIL_COND(!f);
	// A negative offset wraps around in unsigned arithmetic and comes out right: -4 with a length
	// of 10000 gives 9996. One that reaches before the start becomes a huge number, which seek
	// refuses.
	seek(uint64_t(p_position) + (writing ? write_max : read_total));
}

uint64_t FileAccessCompressed::get_position() const {
	ERR_FAIL_COND_V(!f, 0);
	if (writing) {
		return write_position;
	}
	// After a failed block at_end is set too, but the position reported is the start of that
	// block, not the end of the file.
	if (at_end && read_error == OK) {
		return read_total;
	}
	return uint64_t(current_block) * block_size + block_position;
}

uint64_t FileAccessCompressed::get_len() const {
	ERR_FAIL_COND_V(!f, 0);
	return writing ? write_max : read_total;
}

bool FileAccessCompressed::eof_reached() const {
	ERR_FAIL_COND_V(!f, false);
	return writing ? false : read_eof;
}

uint8_t FileAccessCompressed::get_8() const {
	ERR_FAIL_COND_V(!f, 0);
	ERR_FAIL_COND_V(writing, 0);
	uint8_t b = 0;
	if (get_buffer(&b, 1) != 1) {
		return 0;
	}
	return b;
}

// Returns fewer bytes than asked at the end of the data or at a block that fails to load. The next
// block is loaded as soon as the current one is used up, so at_end can be set by a read that got
// everything. read_eof is raised only by a read that falls short, or by one begun at the end.
uint64_t FileAccessCompressed::get_buffer(uint8_t *p_dst, uint64_t p_length) const {
	ERR_FAIL_COND_V(!p_dst && p_length > 0, -1);
	ERR_FAIL_COND_V(!f, -1);
	ERR_FAIL_COND_V(writing, -1);
	if (at_end) {
		read_eof = true;
		return 0;
	}
	uint64_t done = 0;
	while (done < p_length) {
		const uint64_t avail = current_block_size - block_position;
		const uint64_t n = p_length - done < avail ? p_length - done : avail;
		memcpy(p_dst + done, read_pointer + block_position, size_t(n));
		done += n;
		block_position += n;
		if (block_position >= current_block_size) {
			const uint32_t next = current_block + 1;
			// The last block is empty when the total is a multiple of the block size.
			if (next < block_count && uint64_t(next) * block_size < read_total) {
				if (_load_block(next) != OK) {
					break;
				}
			} else {
				at_end = true;
				break;
			}
		}
	}
	if (done < p_length) {
		read_eof = true;
	}
	return done;
}

Error FileAccessCompressed::get_error() const {
	if (write_error != OK) {
		return write_error;
	}
	if (read_error != OK) {
		return read_error;
	}
	return read_eof ? ERR_FILE_EOF : OK;
}

// Writes nothing: data reaches the base only through flush_and_check or close.
void FileAccessCompressed::flush() {
	ERR_FAIL_COND(!f);
	ERR_FAIL_COND(!writing);
}

Error FileAccessCompressed::flush_and_check() {
	ERR_FAIL_COND_V(!f, ERR_FILE_CANT_WRITE);
	ERR_FAIL_COND_V(!writing, ERR_FILE_CANT_WRITE);
	if (unsaved) {
		_write_out();
	}
	return write_error;
}

void FileAccessCompressed::store_8(uint8_t p_dest) {
	ERR_FAIL_COND(!f);
	ERR_FAIL_COND(!writing);
	ERR_FAIL_COND_MSG(write_position >= MAX_WRITE_SIZE, "A compressed file holds at most 1 GiB.");
	unsaved = true;
	if (write_position + 1 > write_max) {
		write_max = write_position + 1;
	}
	if (write_max > write_capacity) {
		// Doubling keeps appends cheap: byte 257 takes the capacity from 256 to 512. The size
		// limit above keeps it at 2^30 or below, which fits the casts.
		uint64_t cap = write_capacity;
		while (cap < write_max) {
			cap <<= 1;
		}
		write_capacity = uint32_t(cap);
		buffer.resize(int(write_capacity));
		// Resizing may move the storage, so the pointer is fetched again.
		write_pointer = buffer.ptrw();
	}
	write_pointer[write_position++] = p_dest;
}

// Tests only that the file can be opened for reading; its magic is not looked at.
bool FileAccessCompressed::file_exists(const String &p_name) {
	FileAccess *fa = FileAccess::open(p_name, READ);
	if (!fa) {
		return false;
	}
	free_object(fa);
	return true;
}

// Answers only while a file is open, and then for the path given, which need not be the open one.
uint64_t FileAccessCompressed::_get_modified_time(const String &p_file) {
	return f ? FileAccess::get_modified_time(p_file) : 0;
}

uint32_t FileAccessCompressed::_get_unix_permissions(const String &p_file) {
	return f ? f->_get_unix_permissions(p_file) : 0;
}

Error FileAccessCompressed::_set_unix_permissions(const String &p_file, uint32_t p_permissions) {
	return f ? f->_set_unix_permissions(p_file, p_permissions) : FAILED;
}

// Destroying an open writer saves its data, and an error at that point can no longer be asked for.
// Call flush_and_check first to learn the result, or close_discarding to drop the data.
FileAccessCompressed::~FileAccessCompressed() {
	if (f) {
		close();
	}
}
