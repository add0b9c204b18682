/*
 * Converts images between plain pixels and 4x4 block formats by handing each mipmap level to
 * libsquish, and installs both directions as the Image's hooks. Compression picks a block format
 * from the channels in use, converts the pixels to RGBA8, encodes level after level into one
 * buffer and recreates the image from it. Decompression goes the other way and ends in RGBA8, with
 * the RGTC formats taking a decoder of their own here.
 */
#include "modules/squish/image_compress_squish.h"

#include <squish.h>

#include <cstring>

namespace {

// The two fields must name the same block layout: format sizes the output buffer and method
// decides how many bytes libsquish writes into it.
struct BlockTarget {
	Image::Format format;
	int method;
};

// Luminance goes to the DXT formats because RGTC_R would come back as red alone, with green and
// blue at 0. DXT1 takes 8 bytes a block and DXT5 16, so the larger one is kept for channel sets
// with alpha.
BlockTarget target_for(Image::DetectChannels p_channels) {
	switch (p_channels) {
		case Image::DETECTED_L:
			return { Image::FORMAT_DXT1, squish::kDxt1 };
		case Image::DETECTED_LA:
			return { Image::FORMAT_DXT5, squish::kDxt5 };
		case Image::DETECTED_R:
			return { Image::FORMAT_RGTC_R, squish::kBc4 };
		case Image::DETECTED_RG:
			return { Image::FORMAT_RGTC_RG, squish::kBc5 };
		case Image::DETECTED_RGB:
			return { Image::FORMAT_DXT1, squish::kDxt1 };
		case Image::DETECTED_RGBA:
		default:
			return { Image::FORMAT_DXT5, squish::kDxt5 };
	}
}

// Formats not listed count as RGBA, which leads to DXT5 and so keeps any alpha.
Image::DetectChannels channels_of_format(Image::Format p_format) {
	switch (p_format) {
		case Image::FORMAT_L8:
			return Image::DETECTED_L;
		case Image::FORMAT_LA8:
			return Image::DETECTED_LA;
		case Image::FORMAT_R8:
			return Image::DETECTED_R;
		case Image::FORMAT_RG8:
			return Image::DETECTED_RG;
		case Image::FORMAT_RGB8:
			return Image::DETECTED_RGB;
		default:
			return Image::DETECTED_RGBA;
	}
}

// The quality is compared in double precision, so 0.85f (0.85000002) is above 0.85.
int colour_fit(float p_lossy_quality) {
	const double quality = p_lossy_quality;
	if (quality > 0.85) {
		return squish::kColourIterativeClusterFit;
	}
	if (quality > 0.75) {
		return squish::kColourClusterFit;
	}
	return squish::kColourRangeFit;
}

// Adding 3 and clearing the low two bits gives 4 for 1 to 4 and 8 for 5.
int round_up_4(int p_side) {
	return (p_side + 3) & ~3;
}

// libsquish compresses BC4 and BC5 but decompresses their blocks as DXT colour blocks. A
// BC4 block is laid out as the alpha half of a DXT5 block, so each channel is decoded
// through libsquish's DXT5 path and taken from the alpha it gives. Pixels come out as red,
// green (0 for one channel), 0 and 255.
void decompress_rgtc(uint8_t *r_rgba, int p_width, int p_height, const uint8_t *p_blocks, int p_channels) {
	const int block_size = 8 * p_channels;
	const int blocks_x = (p_width + 3) / 4;
	const int blocks_y = (p_height + 3) / 4;
	for (int by = 0; by < blocks_y; by++) {
		for (int bx = 0; bx < blocks_x; bx++) {
			const uint8_t *block = p_blocks + size_t(by * blocks_x + bx) * block_size;
			uint8_t values[2][16] = {};
			for (int c = 0; c < p_channels; c++) {
				// The colour half of the block stays zero, since only the alpha of the decoded
				// pixels is read.
				uint8_t dxt5[16] = {};
				memcpy(dxt5, block + c * 8, 8);
				uint8_t decoded[64];
				squish::Decompress(decoded, dxt5, squish::kDxt5);
				for (int i = 0; i < 16; i++) {
					values[c][i] = decoded[i * 4 + 3];
				}
			}
			// Blocks at the right and bottom edges can reach past the image, so their surplus
			// pixels are dropped: at width 6 the second block gives only its columns 0 and 1.
			for (int py = 0; py < 4 && by * 4 + py < p_height; py++) {
				for (int px = 0; px < 4 && bx * 4 + px < p_width; px++) {
					uint8_t *out = r_rgba + (size_t(by * 4 + py) * p_width + bx * 4 + px) * 4;
					out[0] = values[0][py * 4 + px];
					out[1] = values[1][py * 4 + px];
					out[2] = 0;
					out[3] = 255;
				}
			}
		}
	}
}

} // namespace

void image_compress_squish(Image *p_image, Image::CompressSource p_source, float p_lossy_quality) {
	if (p_image->get_format() > Image::FORMAT_RGBA8) {
		return;
	}
	const int fit = colour_fit(p_lossy_quality);
	// The channels must be settled before the conversion below: afterwards the format is RGBA8 for
	// every image, and the layered case would end in DXT5 each time.
	Image::DetectChannels channels = p_image->get_detected_channels();
	if (p_source == COMPRESS_SOURCE_LAYERED) {
		channels = channels_of_format(p_image->get_format());
	}
	p_image->convert(Image::FORMAT_RGBA8);
	// The conversion refuses an empty or locked image.
	if (p_image->get_format() != Image::FORMAT_RGBA8 || p_image->is_empty()) {
		return;
	}
	// RGTC has no sRGB variant, so one- and two-channel colour goes to DXT1 instead. Normal maps
	// take two channels whatever was detected, which drops blue.
	if (p_source == Image::COMPRESS_SOURCE_SRGB && (channels == Image::DETECTED_R || channels == Image::DETECTED_RG)) {
		channels = Image::DETECTED_RGB;
	} else if (p_source == Image::COMPRESS_SOURCE_NORMAL) {
		channels = Image::DETECTED_RG;
	}
	const BlockTarget target = target_for(channels);
	const int flags = target.method | fit;

	const int width = p_image->get_width();
	const int height = p_image->get_height();
	const bool mipmaps = p_image->has_mipmaps();
	int levels = 0;
	const int target_size = Image::data_size_with_mipmaps(width, height, target.format, levels, mipmaps ? -1 : 0);
	PoolVector<uint8_t> output;
	// Returning here leaves the image uncompressed but already converted to RGBA8.
	if (target_size < 0 || output.resize(target_size) != OK) {
		return;
	}
	const int shift = Image::pixel_size_shift(target.format);
	{
		const PoolVector<uint8_t> source = p_image->get_data();
		PoolVector<uint8_t>::Read r = source.read();
		PoolVector<uint8_t>::Write w = output.write();
		int w_level = width;
		int h_level = height;
		size_t dest = 0;
		for (int i = 0; i <= levels; i++) {
			const int src = p_image->get_mipmap_offset(i);
			squish::CompressImage(r.ptr() + src, w_level, h_level, w.ptr() + dest, flags);
			// Levels are stored in whole blocks. A 10x6 level counts as 12x8, or 96 pixels: with a
			// shift of 1 that is 48 bytes, six blocks of 8. A 1x1 level still takes a full block.
			dest += size_t(MAX(4, round_up_4(w_level)) * MAX(4, round_up_4(h_level))) >> shift;
			w_level = MAX(1, w_level / 2);
			h_level = MAX(1, h_level / 2);
		}
	}
	p_image->create(width, height, mipmaps, target.format, output);
}

void image_decompress_squish(Image *p_image) {
	int method = 0;
	switch (p_image->get_format()) {
		case Image::FORMAT_DXT1:
			method = squish::kDxt1;
			break;
		case Image::FORMAT_DXT3:
			method = squish::kDxt3;
			break;
		case Image::FORMAT_DXT5:
			method = squish::kDxt5;
			break;
		case Image::FORMAT_RGTC_R:
			method = squish::kBc4;
			break;
		case Image::FORMAT_RGTC_RG:
			method = squish::kBc5;
			break;
		default:
			ERR_FAIL();
	}
	const int width = p_image->get_width();
	const int height = p_image->get_height();
	const bool mipmaps = p_image->has_mipmaps();
	int levels = 0;
	const int target_size = Image::data_size_with_mipmaps(width, height, Image::FORMAT_RGBA8, levels, mipmaps ? -1 : 0);
	PoolVector<uint8_t> output;
	if (target_size < 0 || output.resize(target_size) != OK) {
		return;
	}
	{
		const PoolVector<uint8_t> source = p_image->get_data();
		PoolVector<uint8_t>::Read r = source.read();
		PoolVector<uint8_t>::Write w = output.write();
		size_t dest = 0;
		for (int i = 0; i <= levels; i++) {
			int src = 0;
			int src_size = 0;
			int block_w = 0;
			int block_h = 0;
			p_image->mipmap_level_layout(i, src, src_size, block_w, block_h);
			// Shifting gives the same sides as the repeated halving in compression: 10, 5, 2, 1.
			const int level_w = MAX(1, width >> i);
			const int level_h = MAX(1, height >> i);
			if (method == squish::kBc4 || method == squish::kBc5) {
				decompress_rgtc(w.ptr() + dest, level_w, level_h, r.ptr() + src, method == squish::kBc4 ? 1 : 2);
			} else {
				squish::DecompressImage(w.ptr() + dest, level_w, level_h, r.ptr() + src, method);
			}
			// The output is plain pixels, so it advances by the level's true size, not by whole
			// blocks as the source does.
			dest += size_t(level_w) * level_h * 4;
		}
	}
	p_image->create(width, height, mipmaps, Image::FORMAT_RGBA8, output);
}

void register_squish_types() {
	Image::_image_compress_bc_func = image_compress_squish;
	Image::_image_decompress_bc_func = image_decompress_squish;
}
