#pragma once

#include <QString>

// Where a product's picture comes from. The one rule for every product picture (the sale
// screen's cards, list rows and ticket lines, the products list, the product editor's preview,
// the price checker, and the photos the product push uploads): an emoji or an empty text has no
// picture; an https address is downloaded; any other text is a file, read only when its
// canonical path lies inside the product images folder, so that a path written by the server
// cannot make the device show, upload (or probe) files elsewhere. A plain http address, another
// scheme and a network share are nothing.
struct ProductPictureSource
{
    enum class Kind { none, address, file };

    Kind kind = Kind::none;
    QString location; // the address, or the file's canonical path

    // Against productImagesFolder().
    static ProductPictureSource of(const QString &imageText);
    // Against `folder` (a relative text is a name inside it).
    static ProductPictureSource of(const QString &imageText, const QString &folder);
    bool operator==(const ProductPictureSource &) const = default;
};

// True when the text holds a character at U+1F300 or above (a picture typed as an emoji).
bool isLikelyEmoji(const QString &text);

// The folder of the product pictures picked on this device: "product_images" under the
// application's data folder. Not created here: importPickedProductPicture makes it.
QString productImagesFolder();
// Tests and the render tools point it elsewhere; an empty text restores the default.
void setProductImagesFolder(const QString &folder);

// Copies the picked file into the product images folder (made 0700 when missing) under a new
// name, the extension kept in lower case, the copy 0600; answers the copy's path.
// std::runtime_error with the user's message when the file cannot be read or copied.
QString importPickedProductPicture(const QString &path);
