/*
 * Holds the plug-in's fixed resources and maps the user's locale to one of twelve message tables.
 * UserLanguage reads a locale name from the environment. LanguageForLocale turns that name into a
 * numeric language identifier. MessageText uses the identifier with a message id to pick a string
 * from kMessages, falling back to the English set. The descriptor and the About text are constants
 * that are returned as they are.
 */
#include "plugins/imageeditor/PluginResources.h"

#include <cstdlib>
#include <string_view>

namespace imageeditor {
namespace {

// Fields follow the order of HostPluginDescriptor. The entry point string names the exported
// AutoPluginMain, and the last field equals kAboutStringId.
constexpr HostPluginDescriptor kDescriptor = {
    "automation",
    "Quillot...",
    "Corvane",
    1,
    0,
    "AutoPluginMain",
    "true",
    hostapi::FourCC("CVBS"),
    hostapi::FourCC("CVBS"),
    "4f71efb1-e847-4d2f-b9cc-bd2ce4209294",
    "Image Editor Plug-In for Quillot",
    16000,
};

// One language's three messages. The number beside each field is the message id whose case in
// MessageText returns it.
struct MessageSet {
  int language;
  const char* cannotStart;        // 1000
  const char* typeNotSupported;   // 1002
  const char* typesNotSupported;  // 1003
};

// Language identifiers: 4 Chinese (Simplified), 18 Korean, 22 Portuguese,
// 25 Russian, 1028 Chinese (Traditional), 1031 German, 1033 English,
// 1036 French, 1040 Italian, 1041 Japanese, 1043 Dutch, 3082 Spanish.
constexpr MessageSet kMessages[] = {
    {1033, "Cannot start Quillot. Reinstall the software.",
     "Image type not supported.\n\nImage requirements are: \n- at least 200 x 200 to 32767 x 32767 "
     "pixel images\n"
     "- RGB or Grayscale\n- Either 8 or 16 Bits/Channel",
     "Unsupported image type. \n\nThe following image types are supported:\n- at least 200 x 200 "
     "to 32767 x 32767 "
     "pixel images\n- RGB or Grayscale\n- Either 8 or 16 Bits/Channel"},
    {1031, "Quillot kann nicht gestartet werden. Installieren Sie die Software neu.",
     "Bildtyp wird nicht unterstützt.\n\nAnforderungen an das Bild: \n- Bilder von mindestens 200 "
     "x 200 bis "
     "32767 x 32767 Pixel\n- RGB oder Graustufen\n- Entweder 8 oder 16 Bit/Kanal",
     "Nicht unterstützter Bildtyp. \n\nFolgende Bildtypen werden unterstützt:\n- Bilder von "
     "mindestens 200 x 200 "
     "bis 32767 x 32767 Pixel\n- RGB oder Graustufen\n- Entweder 8 oder 16 Bit/Kanal"},
    {1036, "Impossible de démarrer Quillot. Réinstallez le logiciel.",
     "Type d'image non pris en charge.\n\nConditions requises pour l'image : \n- images d'au moins "
     "200 x 200 à "
     "32767 x 32767 pixels\n- RVB ou niveaux de gris\n- 8 ou 16 bits/couche",
     "Type d'image non pris en charge. \n\nLes types d'image suivants sont pris en charge :\n- "
     "images d'au moins "
     "200 x 200 à 32767 x 32767 pixels\n- RVB ou niveaux de gris\n- 8 ou 16 bits/couche"},
    {1040, "Impossibile avviare Quillot. Reinstallare il software.",
     "Tipo di immagine non supportato.\n\nRequisiti dell'immagine: \n- immagini da almeno 200 x "
     "200 a "
     "32767 x 32767 pixel\n- RGB o scala di grigio\n- 8 o 16 bit/canale",
     "Tipo di immagine non supportato. \n\nSono supportati i seguenti tipi di immagine:\n- "
     "immagini da almeno "
     "200 x 200 a 32767 x 32767 pixel\n- RGB o scala di grigio\n- 8 o 16 bit/canale"},
    {3082, "No se puede iniciar Quillot. Vuelva a instalar el software.",
     "Tipo de imagen no compatible.\n\nRequisitos de la imagen: \n- imágenes de 200 x 200 como "
     "mínimo hasta "
     "32767 x 32767 píxeles\n- RGB o escala de grises\n- 8 o 16 bits/canal",
     "Tipo de imagen no compatible. \n\nSe admiten los siguientes tipos de imagen:\n- imágenes de "
     "200 x 200 como "
     "mínimo hasta 32767 x 32767 píxeles\n- RGB o escala de grises\n- 8 o 16 bits/canal"},
    {22, "Não é possível iniciar o Quillot. Reinstale o software.",
     "Tipo de imagem não suportado.\n\nRequisitos da imagem: \n- imagens de no mínimo 200 x 200 "
     "até "
     "32767 x 32767 pixels\n- RGB ou escala de cinza\n- 8 ou 16 bits/canal",
     "Tipo de imagem não suportado. \n\nOs seguintes tipos de imagem são suportados:\n- imagens de "
     "no mínimo "
     "200 x 200 até 32767 x 32767 pixels\n- RGB ou escala de cinza\n- 8 ou 16 bits/canal"},
    {1043, "Quillot kan niet worden gestart. Installeer de software opnieuw.",
     "Afbeeldingstype wordt niet ondersteund.\n\nVereisten voor de afbeelding: \n- afbeeldingen "
     "van minimaal "
     "200 x 200 tot 32767 x 32767 pixels\n- RGB of grijswaarden\n- 8 of 16 bits/kanaal",
     "Niet-ondersteund afbeeldingstype. \n\nDe volgende afbeeldingstypen worden ondersteund:\n- "
     "afbeeldingen van "
     "minimaal 200 x 200 tot 32767 x 32767 pixels\n- RGB of grijswaarden\n- 8 of 16 bits/kanaal"},
    {25, "Не удается запустить Quillot. Переустановите программное обеспечение.",
     "Тип изображения не поддерживается.\n\nТребования к изображению: \n- изображения размером от "
     "200 x 200 до "
     "32767 x 32767 пикселей\n- RGB или оттенки серого\n- 8 или 16 бит/канал",
     "Неподдерживаемый тип изображения. \n\nПоддерживаются следующие типы изображений:\n- "
     "изображения размером "
     "от 200 x 200 до 32767 x 32767 пикселей\n- RGB или оттенки серого\n- 8 или 16 бит/канал"},
    {1041, "Quillot を起動できません。ソフトウェアを再インストールしてください。",
     "この画像タイプはサポートされていません。\n\n画像の条件: \n- 200 x 200 以上 32767 x 32767 "
     "ピクセル以下の画像\n"
     "- RGB またはグレースケール\n- 8 または 16 ビット/チャンネル",
     "サポートされていない画像タイプです。 \n\n次の画像タイプがサポートされています:\n- 200 x 200 "
     "以上 "
     "32767 x 32767 ピクセル以下の画像\n- RGB またはグレースケール\n- 8 または 16 "
     "ビット/チャンネル"},
    {18, "Quillot을(를) 시작할 수 없습니다. 소프트웨어를 다시 설치하십시오.",
     "지원되지 않는 이미지 유형입니다.\n\n이미지 요구 사항: \n- 최소 200 x 200에서 최대 32767 x "
     "32767 픽셀의 이미지\n"
     "- RGB 또는 회색조\n- 채널당 8비트 또는 16비트",
     "지원되지 않는 이미지 유형입니다. \n\n다음 이미지 유형이 지원됩니다:\n- 최소 200 x 200에서 "
     "최대 "
     "32767 x 32767 픽셀의 이미지\n- RGB 또는 회색조\n- 채널당 8비트 또는 16비트"},
    {4, "无法启动 Quillot。请重新安装该软件。",
     "不支持该图像类型。\n\n图像要求: \n- 至少 200 x 200 至 32767 x 32767 像素的图像\n- RGB "
     "或灰度\n"
     "- 每通道 8 位或 16 位",
     "图像类型不受支持。 \n\n支持以下图像类型:\n- 至少 200 x 200 至 32767 x 32767 像素的图像\n- "
     "RGB 或灰度\n"
     "- 每通道 8 位或 16 位"},
    {1028, "無法啟動 Quillot。請重新安裝軟體。",
     "不支援此影像類型。\n\n影像需求: \n- 至少 200 x 200 至 32767 x 32767 像素的影像\n- RGB "
     "或灰階\n"
     "- 每色版 8 位元或 16 位元",
     "影像類型不受支援。 \n\n支援下列影像類型:\n- 至少 200 x 200 至 32767 x 32767 像素的影像\n- "
     "RGB 或灰階\n"
     "- 每色版 8 位元或 16 位元"},
};

// Returned for locale names that match no entry and when no locale variable is set.
constexpr int kEnglish = 1033;

}  // namespace

const HostPluginDescriptor& PluginDescriptor() { return kDescriptor; }

// Worked example: "de_DE.UTF-8" gives the language "de" (the text before the first of _ - . @) and
// the country "DE" (the text from that separator up to the next . or @), so the result is 1031.
// "zh-Hant" has no . or @, so its country runs to the end and the result is 1028.
int LanguageForLocale(const std::string& locale) {
  // "ll_CC.codeset@modifier": language and country, lower/upper case.
  const std::string_view name(locale);
  const std::string_view language = name.substr(0, name.find_first_of("_-.@"));
  std::string_view country;
  const std::size_t sep = name.find_first_of("_-");
  // The separator counts only when it directly follows the language. In "zh.UTF-8" the first '-'
  // sits inside the codeset at position 6, not at 2, so no country is taken and the result is 4.
  if (sep != std::string_view::npos && sep == language.size()) {
    country = name.substr(sep + 1, name.find_first_of(".@", sep) - sep - 1);
  }
  // Only Chinese looks at the country: TW, HK, MO or Hant choose 1028, and any other country, or
  // none, chooses 4.
  if (language == "zh") {
    if (country == "TW" || country == "HK" || country == "MO" || country == "Hant") return 1028;
    return 4;
  }
  static constexpr struct {
    std::string_view code;
    int language;
  } kLanguages[] = {{"ko", 18},   {"pt", 22},   {"ru", 25},   {"de", 1031}, {"en", 1033},
                    {"fr", 1036}, {"it", 1040}, {"ja", 1041}, {"nl", 1043}, {"es", 3082}};
  // The comparison is exact and case-sensitive, so names such as "DE_de" or "EN" fall through to
  // English.
  for (const auto& entry : kLanguages) {
    if (entry.code == language) return entry.language;
  }
  return kEnglish;
}

int UserLanguage() {
  // The first non-empty variable decides, even when it names "C": LC_ALL=C with LANG=fr_FR still
  // yields English.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return LanguageForLocale(value);
  }
  return kEnglish;
}

std::string MessageText(int id, int language) {
  // Starts from kMessages[0], the English set, so a language without a table gets English. The
  // loop keeps the last matching set, and each language appears only once.
  const MessageSet* chosen = &kMessages[0];
  for (const auto& set : kMessages) {
    if (set.language == language) chosen = &set;
  }
  switch (id) {
    case kMessageCannotStart: return chosen->cannotStart;
    case kMessageTypeNotSupported: return chosen->typeNotSupported;
    case kMessageTypesNotSupported: return chosen->typesNotSupported;
    // Any id other than the three message ids, kAboutStringId included, yields an empty string.
    default: return {};
  }
}

// Fixed text shown by ShowAbout. It does not go through the message table, so it is the same in
// every language.
std::string AboutText() {
  return "Quillot\nVersion 1.0\nCopyright (C) Corvane Software. All rights reserved.";
}

}  // namespace imageeditor
