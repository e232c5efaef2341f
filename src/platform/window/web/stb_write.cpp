// Debian links stb's image writer as a shared library; in the browser it is compiled in here.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
