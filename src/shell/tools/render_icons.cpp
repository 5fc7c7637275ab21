// render-icons: draws the application's SVG icon as PNG files of the sizes
// the icon theme, the window manager and the tray want.
//
//   render-icons <icon.svg> <output directory> <size>...
//
// Writes <output directory>/<size>.png for each size.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: render-icons ICON.svg DIRECTORY SIZE...\n");
    return 2;
  }
  for (int i = 3; i < argc; ++i) {
    const int size = std::stoi(argv[i]);
    GError* error = nullptr;
    GdkPixbuf* image = gdk_pixbuf_new_from_file_at_scale(argv[1], size, size, FALSE, &error);
    const std::string file = std::string(argv[2]) + "/" + argv[i] + ".png";
    if (!image || !gdk_pixbuf_save(image, file.c_str(), "png", &error, nullptr)) {
      std::fprintf(stderr, "render-icons: %s: %s\n", file.c_str(), error ? error->message : "no SVG loader");
      return 1;
    }
    g_object_unref(image);
  }
  return 0;
}
