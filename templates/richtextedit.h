// richtextedit: the rich-text edit control the receipts are built in, as a document model of
// paragraphs of runs (text with bold and italic, or a named input field), with the control's
// operations that the paste functions use (Clear, SetRedraw, Position, InputFieldInsert,
// SelectText, InputFieldCurrentName, InputFieldDeleteCurrent, PasteRTF with and without a band,
// InputFieldLocate), read from and written to RTF (groups, \par, \tab, \'hh, \uN, the font table,
// \b and \i, fields) so that a receipt can be made and saved as an .rtf file. Not a visual
// control: there is no layout, selection of text ranges or undo.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorin {

enum class rte_band { header, detail, footer };

class richtextedit {
 public:
  struct Run {
    std::string text;   // a text run; empty for a field
    std::string field;  // the input field's name; empty for text
    bool bold = false;
    bool italic = false;
    bool is_field() const { return !field.empty(); }
  };
  using Paragraph = std::vector<Run>;

  richtextedit();

  // One empty paragraph in every band; the insertion point at line 1, column 1.
  void Clear();
  void SetRedraw(bool redraw) { redraw_ = redraw; }
  bool redraw() const { return redraw_; }
  // The insertion point of the detail band: line (paragraph) and column, both from 1; a field
  // counts as one column.
  void Position(std::int32_t& line, std::int32_t& column) const;
  // Inserts a field at the insertion point, which then stands right after it. A field right
  // after the insertion point counts as selected: the new field goes after it. 1, or -1 for an
  // empty name.
  std::int32_t InputFieldInsert(const std::string& name);
  // Places the insertion point (the lengths must be 0: no selection). 1, or -1 out of the text.
  std::int32_t SelectText(std::int32_t line, std::int32_t column, std::int32_t line_length, std::int32_t column_length);
  // The name of the field right after the insertion point (the field the point is at); "".
  std::string InputFieldCurrentName() const;
  // Deletes that field; the insertion point stands where it stood. 1, or -1 without one.
  std::int32_t InputFieldDeleteCurrent();
  // Pastes rich text (or plain text) at the insertion point of the detail band, which then
  // stands right after it; with a band other than the detail, at the end of that band. The
  // number of characters pasted, or -1 when the text is not readable rich text.
  std::int32_t PasteRTF(std::string_view rtf);
  std::int32_t PasteRTF(std::string_view rtf, rte_band band);
  // Finds the field of that name ("First!", "Last!", "Next!", "Prior!" from the insertion point),
  // places the insertion point in front of it and makes it the current field. Its name, or "".
  std::string InputFieldLocate(const std::string& location, const std::string& name);

  // The document as RTF, and as plain text (paragraphs joined with LF, fields as "{name}").
  std::string CopyRTF() const;
  std::string text(rte_band band = rte_band::detail) const;
  const std::vector<Paragraph>& paragraphs(rte_band band = rte_band::detail) const { return bands_[index(band)]; }

  // Reads rich text into paragraphs (plain text when it does not begin with "{\rtf"); false when
  // the groups do not balance.
  static bool read_rtf(std::string_view rtf, std::vector<Paragraph>& out);
  // Rich text as HTML: text escaped, bold and italic as <b> and <i>, paragraphs joined with
  // "<br>", and each field as an input element <span class="if" id="name">name</span>. What can
  // be read of an unbalanced text is converted.
  static std::string to_html(std::string_view rtf);

 private:
  static std::size_t index(rte_band band) { return static_cast<std::size_t>(band); }
  // Splits the run list of the current paragraph at the insertion column; the run index there.
  std::size_t split_at(Paragraph& p, std::int32_t column);
  static std::int32_t length(const Paragraph& p);
  void merge(Paragraph& p);

  std::vector<Paragraph> bands_[3];
  std::int32_t line_ = 1, column_ = 1;
  bool redraw_ = true;
};

// Plain text (or rich text) pasted at the insertion point as rich text: CR LF pairs become
// paragraph marks, lone CR and LF go, tabs become three blanks, trailing doubled marks are cut to
// one, and a paragraph break follows when `p_bparag`. Text pasted is escaped for RTF (\, { and }).
void f_replacetext(richtextedit& p_rte, const std::string& p_stexto, bool p_bparag);
// The paste step: a marker field "c_posic" holds the place, a field "pp" at the insertion point
// gives its place to the text, and the insertion point ends right after the pasted text.
void f_pastertf(richtextedit& p_rte, const std::string& p_stexto, rte_band p_banda, bool p_bredraw, bool p_bnoband);

}  // namespace quorin
