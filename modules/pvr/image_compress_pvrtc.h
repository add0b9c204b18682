#ifndef ZARVO_IMAGE_COMPRESS_PVRTC_H
#define ZARVO_IMAGE_COMPRESS_PVRTC_H

class Image;

// Compresses an uncompressed image in place to 4-bit PVRTC: PVRTC4A when it has any
// alpha, else PVRTC4. Sides that are not one power of two are first resized to a square
// one. Both PVRTC compression hooks of Image run this, so a 2-bit request gets 4-bit data.
void compress_image_pvrtc4(Image *p_img);

#endif // ZARVO_IMAGE_COMPRESS_PVRTC_H
