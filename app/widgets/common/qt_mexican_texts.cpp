/*
 * Translates Qt's own interface texts into Mexican Spanish in two steps. translate() first looks
 * in a table of its own; failing that, it asks Qt's Spanish catalogue, loaded once in the
 * constructor, and swaps some words of Spain in the answer. When neither has the text the result
 * is empty, and Qt goes on to other translators or the source text.
 */
#include "app/widgets/common/qt_mexican_texts.h"

#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// (context, source text) -> what a Mexican user reads.
const QHash<std::pair<QByteArray, QByteArray>, QString> &ownTexts()
{
    // Built at the first lookup and kept. A key must match Qt's source text to the letter,
    // including "&", "%1" and line breaks, or the entry is never found. Translations must keep
    // each "%1", which Qt fills in afterwards; "&" marks the shortcut letter and may move to
    // another one.
    static const QHash<std::pair<QByteArray, QByteArray>, QString> texts = {
        {{"QFileDialog", "All Files (*)"}, u"Todos los archivos (*)"_s},
        {{"QFileDialog", "File &name:"}, u"&Nombre del archivo:"_s},
        {{"QFileDialog", "Files of type:"}, u"Tipo de archivo:"_s},
        {{"QFileDialog", "Look in:"}, u"Buscar en:"_s},
        {{"QFileDialog", "Show &hidden files"}, u"Mostrar archivos &ocultos"_s},
        {{"QFileDialog", "Go to the parent directory"}, u"Ir a la carpeta superior"_s},
        {{"QFileDialog", "Parent Directory"}, u"Carpeta superior"_s},
        {{"QFileDialog", "Forward"}, u"Adelante"_s},
        {{"QFileDialog", "Go forward"}, u"Ir adelante"_s},
        {{"QFileDialog", "Change to list view mode"}, u"Cambiar a vista de lista"_s},
        {{"QFileDialog", "Change to detail view mode"}, u"Cambiar a vista de detalles"_s},
        {{"QFileDialog", "Directories"}, u"Carpetas"_s},
        {{"QFileDialog", "Directory:"}, u"Carpeta:"_s},
        {{"QFileDialog", "Find Directory"}, u"Buscar carpeta"_s},
        {{"QFileDialog", "File Folder"}, u"Carpeta de archivos"_s},
        {{"QFileDialog", "Could not delete directory."}, u"No se pudo eliminar la carpeta."_s},
        {{"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name "
                         "was given."},
         u"%1\nNo se encontró la carpeta.\nRevisa que el nombre de la carpeta sea correcto."_s},
        {{"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given."},
         u"%1\nNo se encontró el archivo.\nRevisa que el nombre del archivo sea correcto."_s},
        {{"QFileDialog", "%1 already exists.\nDo you want to replace it?"},
         u"El archivo %1 ya existe.\n¿Quieres reemplazarlo?"_s},
        // The type column names folders through the icon provider, which Qt's Spanish lacks.
        {{"QAbstractFileIconProvider", "Folder"}, u"Carpeta"_s},
        {{"QAbstractFileIconProvider", "File Folder"}, u"Carpeta de archivos"_s},
        {{"QAbstractFileIconProvider", "Drive"}, u"Unidad"_s},
        {{"QAbstractFileIconProvider", "Shortcut"}, u"Acceso directo"_s},
        {{"QAbstractFileIconProvider", "Unknown"}, u"Desconocido"_s},
        {{"QFileSystemModel", "Date Modified"}, u"Fecha de modificación"_s},
        {{"QFileSystemModel", "Invalid filename"}, u"Nombre de archivo no válido"_s},
        {{"QFileSystemModel", "%1 KB"}, u"%1 KB"_s},
        {{"QFileSystemModel", "%1 MB"}, u"%1 MB"_s},
        {{"QFileSystemModel", "%1 GB"}, u"%1 GB"_s},
        {{"QFileSystemModel", "%1 TB"}, u"%1 TB"_s},
    };
    return texts;
}

// Spain's words in Qt's Spanish, as Mexico says them.
QString mexican(QString text)
{
    // Compiled once, as translate() runs for each text. The patterns match whole words and respect
    // case, so plurals and capitals need entries of their own: "\bfichero\b" does not touch
    // "ficheros". "El fichero no existe" becomes "El archivo no existe".
    static const std::pair<QRegularExpression, QString> words[] = {
        {QRegularExpression(u"\\bficheros\\b"_s), u"archivos"_s},
        {QRegularExpression(u"\\bfichero\\b"_s), u"archivo"_s},
        {QRegularExpression(u"\\bFicheros\\b"_s), u"Archivos"_s},
        {QRegularExpression(u"\\bFichero\\b"_s), u"Archivo"_s},
        {QRegularExpression(u"\\bordenador\\b"_s), u"computadora"_s},
    };
    // No replacement is itself a word in the list, so the order of the entries does not change the
    // result.
    for (const auto &[word, replacement] : words)
        text.replace(word, replacement);
    return text;
}

} // namespace

QtMexicanTexts::QtMexicanTexts(QObject *parent)
    : QTranslator(parent), m_spanish(std::make_unique<QTranslator>())
{
    // The loader falls back from the full locale to the plain language, so a catalogue for "es"
    // serves when there is none for "es_MX". If nothing loads, the pointer is cleared and only the
    // table above answers.
    if (!m_spanish->load(QLocale(QLocale::Spanish, QLocale::Mexico), u"qtbase"_s, u"_"_s,
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        m_spanish.reset();
}

QtMexicanTexts::~QtMexicanTexts() = default;

QString QtMexicanTexts::translate(const char *context, const char *sourceText,
                                  const char *disambiguation, const int n) const
{
    // Neither the disambiguation nor the count `n` is part of the key, so an entry serves every
    // variant of its text. The table comes first and so overrides Qt's wording even where the
    // catalogue has one.
    const auto own = ownTexts().constFind({QByteArray(context), QByteArray(sourceText)});
    if (own != ownTexts().constEnd())
        return *own;
    if (!m_spanish)
        return {};
    // Plural forms are left to the catalogue, which chooses by `n`.
    const QString spanish = m_spanish->translate(context, sourceText, disambiguation, n);
    // An empty answer goes back just as it came, so that a null string still tells Qt there is no
    // translation here.
    return spanish.isEmpty() ? spanish : mexican(spanish);
}
