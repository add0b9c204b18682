#ifndef ZARVO_PCK_PACKER_H
#define ZARVO_PCK_PACKER_H

// Builds a "ZVPC" pack: pck_start writes the header, add_file collects (resource path,
// source file) pairs, flush writes the table and copies every source into the pack, each
// file starting at a multiple of the alignment.

#include "core/reference.h"
#include "core/vector.h"

class FileAccess;

class PCKPacker : public Reference {
	ZARVO_CLASS(PCKPacker, Reference);

	struct PendingFile {
		String path;
		String src_path;
		uint64_t size = 0;
		uint64_t offset_pos = 0;
	};

	FileAccess *file = nullptr;
	int alignment = 0;

public:
	static constexpr int MAX_ALIGNMENT = 1 << 20;

private:
	Vector<PendingFile> files;

	// Writes zero bytes from the pack's current position up to p_target.
	void _pad_to(uint64_t p_target);
	// Ends a failed flush: the half-written pack is removed.
	Error _abandon(Error p_error);

protected:
	static void register_methods();

public:
	Error pck_start(const String &p_file, int p_alignment = 0);
	Error add_file(const String &p_file, const String &p_src);
	Error flush(bool p_verbose = false);

	PCKPacker() {}
	~PCKPacker() override;
};

#endif // ZARVO_PCK_PACKER_H
