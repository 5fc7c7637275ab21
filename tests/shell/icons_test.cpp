// The application's icon as the program carries it.

#include <gtest/gtest.h>

#include "shell/icons.h"
#include "shell/tray.h"

namespace velmarin::shell {
namespace {

// The share of the icon's area, laid over a panel of `background`
// (0 black, 255 white), that stands out from the panel.
double share_standing_out(GdkPixbuf* image, int background) {
  const int width = gdk_pixbuf_get_width(image), height = gdk_pixbuf_get_height(image);
  const int channels = gdk_pixbuf_get_n_channels(image), stride = gdk_pixbuf_get_rowstride(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  int standing_out = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guchar* at = pixels + y * stride + x * channels;
      const double alpha = channels == 4 ? at[3] / 255.0 : 1.0;
      const double luminance = 0.2126 * at[0] + 0.7152 * at[1] + 0.0722 * at[2];
      const double shown = alpha * luminance + (1 - alpha) * background;
      if (std::abs(shown - background) > 80) ++standing_out;
    }
  }
  return static_cast<double>(standing_out) / (width * height);
}

TEST(AppIcon, TheTrayMarkShowsOnDarkAndLightPanels) {
  auto image = decode_png(tray_icon_png());
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(gdk_pixbuf_get_width(image->get()), 41);
  EXPECT_EQ(gdk_pixbuf_get_height(image->get()), 41);
  EXPECT_GT(share_standing_out(image->get(), 0), 0.3) << "on a dark panel";
  EXPECT_GT(share_standing_out(image->get(), 255), 0.3) << "on a light panel";
}

TEST(AppIcon, EverySizeIsCarried) {
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    auto image = decode_png(app_icon_png(size));
    ASSERT_TRUE(image) << size;
    EXPECT_EQ(gdk_pixbuf_get_width(image->get()), size);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(image->get())) << size;
  }
  EXPECT_TRUE(app_icon_png(17).empty());
  EXPECT_NE(symbolic_icon_svg().find("<svg"), std::string_view::npos);
}

TEST(AppIcon, SymbolicTrayIconsWhereTheTrayPaintsThem) {
  const std::vector<std::pair<std::string, bool>> desktops = {
      {"GNOME", true}, {"ubuntu:GNOME", true}, {"KDE", true},         {"GNOME-Classic:GNOME", true}, {"XFCE", false},
      {"", false},     {"KDEish", false},      {"X-Cinnamon", false},
  };
  for (const auto& [desktop, symbolic] : desktops) EXPECT_EQ(tray_prefers_symbolic_icons(desktop), symbolic) << desktop;
}

}  // namespace
}  // namespace velmarin::shell
