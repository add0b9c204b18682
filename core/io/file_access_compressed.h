#ifndef ZARVO_FILE_ACCESS_COMPRESSED_H
#define ZARVO_FILE_ACCESS_COMPRESSED_H

#include "core/io/compression.h"
#include "core/os/file_access.h"

// A file stored compressed in blocks inside another file, so that code written against
// FileAccess reads and writes it unchanged. The data are cut into blocks (4096 bytes in
// every file this engine writes), each compressed on its own, with a table of their sizes
// in front: a reader seeks by decompressing only the block that holds the position.
//
// Layout (32-bit fields in the underlying file's byte order): magic (4 characters), mode,
// block size, total size T, T / block size + 1 compressed block sizes (so an exact
// multiple of the block size ends in an empty block), the blocks, the magic again.
//
// Writing keeps everything in memory and writes the file on close, or earlier when a saver
// asks flush_and_check. Reading keeps one decompressed block.
class FileAccessCompressed : public FileAccess {
	// Reading never trusts the stored sizes beyond these: a block this large is not made by
	// any writer, and allocating it would let a small file claim gigabytes.
	static const uint32_t MAX_BLOCK_SIZE = 1 << 24;

	struct ReadBlock {
		uint32_t csize = 0;
		uint64_t offset = 0;
	};

	int compression_mode = Compression::MODE_ZSTD;
	bool writing = false;
	uint64_t write_position = 0;
	uint8_t *write_pointer = nullptr;
	uint32_t write_capacity = 0;
	uint64_t write_max = 0;
	uint32_t block_size = 0;
	mutable bool read_eof = false;
	mutable bool at_end = false;
	// A block that did not decompress to its length; reads stop there.
	mutable Error read_error = OK;
	// Data written since they were last written out to the underlying file.
	bool unsaved = false;
	// The first failure of writing the file out (a block that did not compress, or the
	// underlying file's lost write), kept until the next open.
	Error write_error = OK;

	mutable Vector<uint8_t> compressed_buffer;
	mutable uint8_t *read_pointer = nullptr;
	mutable uint32_t current_block = 0;
	uint32_t block_count = 0;
	mutable uint32_t current_block_size = 0;
	mutable uint64_t block_position = 0;
	Vector<ReadBlock> block_table;
	uint64_t read_total = 0;

	String magic = "ZCMP";
	mutable Vector<uint8_t> buffer;
	FileAccess *f = nullptr;

	// Reads block p_block's compressed bytes from the underlying file's current position
	// and decompresses them into buffer.
	Error _load_block(uint32_t p_block) const;
	// Writes the whole file to the underlying one from its start and asks it whether all
	// of it arrived; a failure goes to write_error.
	void _write_out();

protected:
	virtual uint32_t _get_unix_permissions(const String &p_file) override;
	virtual Error _set_unix_permissions(const String &p_file, uint32_t p_permissions) override;
	virtual Error _open(const String &p_path, int p_mode_flags) override;
	virtual uint64_t _get_modified_time(const String &p_file) override;

public:
	// Sets the magic (cut or padded with spaces to 4 characters), the mode and the block
	// size 4096. Required before writing.
	void configure(const String &p_magic, int p_mode = Compression::MODE_ZSTD);
	// Reads the header and the block table from a file whose 4 magic bytes the caller has
	// just read and checked. On success the access owns p_base; on failure the caller
	// keeps it.
	Error open_after_magic(FileAccess *p_base);

	virtual void close() override;
	// Drops what was written; the wrapped file is discarded the same way.
	virtual void close_discarding() override;
	virtual bool is_open() const override;

	virtual void seek(uint64_t p_position) override;
	virtual void seek_end(int64_t p_position = 0) override;
	virtual uint64_t get_position() const override;
	virtual uint64_t get_len() const override;
	virtual bool eof_reached() const override;

	virtual uint8_t get_8() const override;
	virtual uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) const override;

	virtual Error get_error() const override;
	virtual void flush() override;
	virtual Error flush_and_check() override;
	virtual void store_8(uint8_t p_dest) override;

	virtual bool file_exists(const String &p_name) override;

	FileAccessCompressed() {}
	virtual ~FileAccessCompressed();
};

#endif // ZARVO_FILE_ACCESS_COMPRESSED_H
