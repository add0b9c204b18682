#ifndef ZARVO_SMAZ_CODEBOOK_H
#define ZARVO_SMAZ_CODEBOOK_H

// The codebook of the Smaz short-string compressor (BSD licence, notice in
// core/smaz_codebook.cpp): code values 0 to 253 stand for these texts; 254 and 255
// introduce literal bytes.

struct SmazEntry {
	const char *text;
	int length;
};

static constexpr int SMAZ_CODEBOOK_SIZE = 254;
// No entry is longer, which bounds what one input byte can decode to.
static constexpr int SMAZ_LONGEST_ENTRY = 7;

extern const SmazEntry smaz_codebook[SMAZ_CODEBOOK_SIZE];

#endif // ZARVO_SMAZ_CODEBOOK_H
