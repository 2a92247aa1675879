// The Web DataWindow's client script: the object a generated form creates (HTDW_DataWindow), its
// row data (HTDW_RowClass) and addEventListenerFunc. It records the edits the user makes, row
// by row and column by column, and posts them back with an action ("InsertRow", "DeleteRow",
// "Update", paging, or "" for the edits alone) through the form OBJ_submitForm, in the context
// the server wrote into OBJ_context (JSON, version 1). It does not render rows: the server does.
/* eslint-disable no-var */

function addEventListenerFunc(target, eventName, func) {
  var name = String(eventName).replace(/^on/i, "");
  if (target && target.addEventListener) target.addEventListener(name, func, false);
  else if (target && target.attachEvent) target.attachEvent("on" + name, func);
}

function HTDW_RowClass(status, row) {
  this.status = status;
  this.row = row;
  this.values = Array.prototype.slice.call(arguments, 2);
}

function HTDW_DataWindow(name, options) {
  var o = options || {};
  this.name = name;
  this.rowCount = o.rowCount || 0;
  this.pageSize = o.pageSize || 500;
  this.first = o.first || 1;
  this.current = o.current || 0;
  this.readOnly = !!o.readOnly;
  this.validation = o.validation !== false;
  this.events = o.events !== false;
  this.browser = o.browser || "";
  this.columns = o.columns || [];
  this.rows = [];
  this.computes = {};
  this.edits = {};  // row -> { column: value }
  this.ajax = false;
  if (o.scriptable !== false) {
    this.getItem = HTDW_DataWindow.prototype._getItem;
    this.setItem = HTDW_DataWindow.prototype._setItem;
    this.getRowCount = function () { return this.rowCount; };
  }
}

HTDW_DataWindow.prototype.form = function () {
  return document.forms[this.name + "_submitForm"];
};

// The cells' ids are OBJ_<row>_<column>: one listener on the table serves every cell.
HTDW_DataWindow.prototype.cellOf = function (element) {
  var prefix = this.name + "_";
  if (!element || !element.id || element.id.indexOf(prefix) !== 0) return null;
  var m = /^(\d+)_(.+)$/.exec(element.id.substring(prefix.length));
  return m ? { row: m[1] - 0, column: m[2] } : null;
};

HTDW_DataWindow.prototype.init = function () {
  var self = this;
  var table = document.getElementById(this.name + "_table");
  if (table) {
    addEventListenerFunc(table, "onchange", function (e) {
      var cell = self.cellOf(e.target);
      if (cell) self.itemChanged(cell.row, cell.column, e.target.value);
    });
    addEventListenerFunc(table, "onfocusin", function (e) {
      var cell = self.cellOf(e.target);
      if (cell) self.setRow(cell.row);
    });
  }
  if (this.current > 0) this.setRow(this.current);
};

HTDW_DataWindow.prototype.columnIndex = function (column) {
  for (var i = 0; i < this.columns.length; i++) if (this.columns[i].name === column) return i;
  return -1;
};

HTDW_DataWindow.prototype.fire = function (event, args) {
  if (!this.events) return undefined;
  var f = window[this.name + "_" + event];
  return typeof f === "function" ? f.apply(this, args) : undefined;
};

// A text that the column's type cannot take, or null when it fits.
HTDW_DataWindow.prototype.invalid = function (type, value) {
  if (!this.validation || value === "") return null;
  if (/^(number|long|ulong|int|real|double|decimal|longlong)/.test(type))
    return /^-?\d+(\.\d+)?$/.test(value) ? null : "número inválido";
  if (/^datetime|^timestamp/.test(type))
    return /^\d{4}-\d{2}-\d{2}( \d{2}:\d{2}(:\d{2}(\.\d{1,6})?)?)?$/.test(value) ? null : "data e hora inválidas";
  if (/^date/.test(type)) return /^\d{4}-\d{2}-\d{2}$/.test(value) ? null : "data inválida";
  if (/^time/.test(type)) return /^\d{2}:\d{2}(:\d{2}(\.\d{1,6})?)?$/.test(value) ? null : "hora inválida";
  return null;
};

HTDW_DataWindow.prototype.itemChanged = function (row, column, value) {
  var i = this.columnIndex(column);
  if (i < 0) return false;
  var type = this.columns[i].type;
  var cell = document.getElementById(this.name + "_" + row + "_" + column);
  var why = this.invalid(type, value);
  if (cell) cell.setCustomValidity ? cell.setCustomValidity(why || "") : null;
  if (why) {
    if (cell) cell.title = why;
    this.fire("ItemError", [row, column, value, why]);
    return false;
  }
  if (this.fire("ItemChanged", [row, column, value]) === 1) return false;
  if (!this.edits[row]) this.edits[row] = {};
  this.edits[row][column] = (value === "" && !/^char|^varchar|^string/.test(type)) ? null : value;
  var data = this.rows[row - 1];
  if (data) data.values[i] = value;
  return true;
};

HTDW_DataWindow.prototype.setRow = function (row) {
  var old = document.getElementById(this.name + "_row_" + this.current);
  if (old) old.className = "";
  this.current = row;
  var tr = document.getElementById(this.name + "_row_" + row);
  if (tr) tr.className = this.name + "_current";
  this.fire("RowFocusChanged", [row]);
};

HTDW_DataWindow.prototype._getItem = function (row, column) {
  var i = this.columnIndex(column);
  if (this.edits[row] && Object.prototype.hasOwnProperty.call(this.edits[row], column)) return this.edits[row][column];
  var data = this.rows[row - 1];
  return data && i >= 0 ? data.values[i] : null;
};

HTDW_DataWindow.prototype._setItem = function (row, column, value) {
  var cell = document.getElementById(this.name + "_" + row + "_" + column);
  if (cell) cell.value = value === null ? "" : String(value);
  return this.itemChanged(row, column, value === null ? "" : String(value)) ? 1 : -1;
};

// The context with the recorded edits, as text.
HTDW_DataWindow.prototype.contextText = function () {
  var form = this.form();
  var ctx = JSON.parse(form[this.name + "_context"].value);
  for (var row in this.edits) {
    if (!Object.prototype.hasOwnProperty.call(this.edits, row)) continue;
    var entry = ctx.rows[row - 1];
    if (!entry) continue;
    if (!entry.e) entry.e = {};
    for (var column in this.edits[row])
      if (Object.prototype.hasOwnProperty.call(this.edits[row], column)) entry.e[column] = this.edits[row][column];
  }
  ctx.current = this.current;
  return JSON.stringify(ctx);
};

HTDW_DataWindow.prototype.performAction = function (action) {
  if (this.readOnly && (action === "InsertRow" || action === "DeleteRow" || action === "Update")) return -1;
  if (this.fire("ButtonClicked", [action]) === 1) return 1;
  var form = this.form();
  form[this.name + "_context"].value = this.contextText();
  form[this.name + "_action"].value = action || "";
  form.submit();
  return 1;
};

HTDW_DataWindow.prototype.onSubmit = function () {
  this.performAction("");
  return false;
};
