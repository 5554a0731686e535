import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import {
  HAS_BRIDGE, invokeCommand, revealInFolder, saveFileDialog, windowOps, writeClipboardText,
} from './client.js';
import {
  FONT_SCALE_KEY, WIN_SIZE_KEY, WINDOW_SIZE_PRESETS, nextSize, readPref, readSize, writePref,
} from './lib/prefs.js';
import { AUTO_LOCK_KEY, CLIPBOARD_CLEAR_MS, idleDelayMs, parseAutoLockMinutes } from './lib/idle.js';
import { isLockShortcut, isPlainEnter } from './lib/keys.js';
import {
  ALL_GROUPS, GROUP_CLICKS_KEY, countGroupClick, groupPills, orderGroups, parseGroupClicks, visibleEntries,
} from './lib/pool.js';
import { PASSWORD_PLACEHOLDER, buildEntry, formPasswordValue, groupSuggestions } from './lib/entry.js';
import { scorePassword, tierForScore } from './lib/scoring.js';
import { BRAND_TIPS, detectBrand } from './lib/brand.js';
import { healthReport } from './lib/health.js';
import PoolTab from './views/PoolTab.jsx';
import DetailCard from './views/DetailCard.jsx';
import AddTab from './views/AddTab.jsx';
import HealthTab from './views/HealthTab.jsx';
import Decoration from './views/Decoration.jsx';
import TitleBar from './views/TitleBar.jsx';
import LockScreen from './views/LockScreen.jsx';
import BioScreen from './views/BioScreen.jsx';
import SuccessScreen from './views/SuccessScreen.jsx';
import VaultTopBar from './views/VaultTopBar.jsx';
import Toast from './views/Toast.jsx';
import ChangeMasterModal from './views/ChangeMasterModal.jsx';
import BackupModal from './views/BackupModal.jsx';
import AutoLockModal from './views/AutoLockModal.jsx';
import ResetModal from './views/ResetModal.jsx';
import CsvModal, { downloadTextFile } from './views/CsvModal.jsx';
import {
  BOM, buildCsvExport, buildImportEntry, csvExportFileName, decodeCsvBytes, exportableGroups, planCsvImport,
} from './lib/csv.js';

const BIO_IDLE_STATUS = '将指纹放置于传感器上，点击进行模拟识别';
const SUCCESS_MS = 1800;
const TOAST_MS = 2200;
// The sheet fades the toast out over .32 s and its text goes when that fade ends; this is for when no
// fade runs (nothing drawn, or the transition was cancelled), so the text never outlives the toast.
const TOAST_FADE_FALLBACK_MS = 400;
const BIO_WAIT_MS = 700;
const MIN_MASTER_LENGTH = 8;
const RESET_WORD = 'RESET';
const CSV_FILTERS = [{ name: 'CSV 文件', extensions: ['csv'] }];
const CSV_NOT_SENT = '保管库已锁定或重置，未导入';

export default function VaultApp() {
  // ---- state (one inventory for the whole page; later screens add markup, not state) ----
  const [screen, setScreen] = useState('lock');
  const [vaultTab, setVaultTab] = useState('pool');
  const [activeModal, setActiveModal] = useState(null);
  const [unlockPassword, setUnlockPassword] = useState('');
  const [unlockError, setUnlockError] = useState('');
  const [showMasterPassword, setShowMasterPassword] = useState(false);
  const [failedUnlocks, setFailedUnlocks] = useState(0);
  const [unlocking, setUnlocking] = useState(false);
  const [setupMode, setSetupMode] = useState(undefined);
  const [setupPassword, setSetupPassword] = useState('');
  const [setupConfirm, setSetupConfirm] = useState('');
  const [setupError, setSetupError] = useState('');
  const [creatingVault, setCreatingVault] = useState(false);
  const [bioStatus, setBioStatus] = useState(BIO_IDLE_STATUS);
  const [bioScanning, setBioScanning] = useState(false);
  const [successTitle, setSuccessTitle] = useState('');
  const [entryList, setEntryList] = useState([]);
  const [searchText, setSearchText] = useState('');
  const [selectedEntry, setSelectedEntry] = useState(null);
  const [cardPasswordShown, setCardPasswordShown] = useState(false);
  const [activeGroup, setActiveGroup] = useState(ALL_GROUPS);
  const [groupClicks, setGroupClicks] = useState(() => parseGroupClicks(readPref(GROUP_CLICKS_KEY)));
  const [groupOrder, setGroupOrder] = useState([]);
  const [backupDir, setBackupDir] = useState('');
  const [editingId, setEditingId] = useState(null);
  const [deletingEntry, setDeletingEntry] = useState(false);
  const [confirmingDelete, setConfirmingDelete] = useState(false);
  const [formSite, setFormSite] = useState('');
  const [formUser, setFormUser] = useState('');
  const [formGroup, setFormGroup] = useState('');
  const [groupSuggestOpen, setGroupSuggestOpen] = useState(false);
  const [formNote, setFormNote] = useState('');
  const [formRarity, setFormRarity] = useState('B');
  const [formPassword, setFormPassword] = useState(PASSWORD_PLACEHOLDER);
  const [siteTip, setSiteTip] = useState('');
  const [savingEntry, setSavingEntry] = useState(false);
  const [changeCurrent, setChangeCurrent] = useState('');
  const [changeNew, setChangeNew] = useState('');
  const [changeConfirm, setChangeConfirm] = useState('');
  const [resetConfirmText, setResetConfirmText] = useState('');
  const [modalError, setModalError] = useState('');
  const [modalBusy, setModalBusy] = useState(false);
  const [backupList, setBackupList] = useState([]);
  const [autoLockMinutes, setAutoLockMinutes] = useState(() => parseAutoLockMinutes(readPref(AUTO_LOCK_KEY)));
  const [fontScale, setFontScale] = useState(() => readSize(FONT_SCALE_KEY));
  const [windowSize, setWindowSize] = useState(() => readSize(WIN_SIZE_KEY));
  const [toastState, setToastState] = useState({ message: '', shown: false });
  const [csvGroups, setCsvGroups] = useState([]);
  const [csvFile, setCsvFile] = useState(null);
  const [csvPlan, setCsvPlan] = useState(null);
  const [csvResult, setCsvResult] = useState(null);
  const [csvExporting, setCsvExporting] = useState(false);
  const [csvImporting, setCsvImporting] = useState(false);
  const [csvMessage, setCsvMessage] = useState('');

  // ---- references ----
  const csvFileInput = useRef(null);
  const idleTimer = useRef(null);
  const toastTimer = useRef(null);
  // True from the moment the toast is hidden until its text is emptied; a new toast ends it at once.
  const toastFading = useRef(false);
  const successTimer = useRef(null);
  const clipboardTimer = useRef(null);
  // Timers and window listeners outlive renders: they read the current values through these.
  const screenRef = useRef(screen);
  const minutesRef = useRef(autoLockMinutes);
  const failedRef = useRef(0);
  const alive = useRef(false);
  const latest = useRef(null);
  // Bumped by every lock and reset: work started for one unlocked vault must not reach the next one.
  const vaultSession = useRef(0);
  // The latest file choice of the import; a slower read of an earlier choice is dropped.
  const csvChoice = useRef(0);
  // The add tab keeps its scroll position while hidden; an edit opens the form at its top.
  const addTabPanel = useRef(null);
  const formToTop = useRef(false);

  const goScreen = useCallback((next) => {
    screenRef.current = next;
    setScreen(next);
  }, []);

  // ---- toast ----
  // Called at the end of the hide fade (or by the fallback): only an old toast's fade empties the text.
  const emptyToast = useCallback(() => {
    if (!toastFading.current) return;
    toastFading.current = false;
    clearTimeout(toastTimer.current);
    toastTimer.current = null;
    setToastState({ message: '', shown: false });
  }, []);

  const showToast = useCallback((message) => {
    clearTimeout(toastTimer.current);
    toastFading.current = false;
    setToastState({ message, shown: true });
    toastTimer.current = setTimeout(() => {
      // Hidden with its text kept, so the fading pill is never empty.
      toastFading.current = true;
      setToastState((t) => ({ message: t.message, shown: false }));
      toastTimer.current = setTimeout(emptyToast, TOAST_FADE_FALLBACK_MS);
    }, TOAST_MS);
  }, [emptyToast]);

  // ---- idle lock ----
  const cancelIdleTimer = useCallback(() => {
    clearTimeout(idleTimer.current);
    idleTimer.current = null;
  }, []);

  const armIdleTimer = useCallback(() => {
    cancelIdleTimer();
    if (screenRef.current !== 'vault') return;
    idleTimer.current = setTimeout(() => {
      idleTimer.current = null;
      latest.current.lockNow(true);
    }, idleDelayMs(minutesRef.current));
  }, [cancelIdleTimer]);

  // ---- clipboard ----
  const copyToClipboard = useCallback(async (text, label) => {
    try {
      await writeClipboardText(text);
    } catch (err) {
      showToast(String(err));
      return;
    }
    clearTimeout(clipboardTimer.current);
    clipboardTimer.current = setTimeout(() => {
      clipboardTimer.current = null;
      // Emptied whatever the clipboard holds by then; nothing to report if it fails.
      writeClipboardText('').catch(() => {});
    }, CLIPBOARD_CLEAR_MS);
    showToast(`${label}已复制，30 秒后自动清空剪贴板`);
  }, [showToast]);

  // ---- card, form and modal resets the frame relies on ----
  const closeCard = useCallback(() => {
    setSelectedEntry(null);
    setCardPasswordShown(false);
    setConfirmingDelete(false);
  }, []);

  const clearForm = useCallback(() => {
    setEditingId(null);
    setFormSite('');
    setFormUser('');
    setFormGroup('');
    setFormNote('');
    setSiteTip('');
    setFormRarity('B');
    setFormPassword(PASSWORD_PLACEHOLDER);
  }, []);

  const resetCsvSelection = useCallback(() => {
    csvChoice.current += 1;
    setCsvGroups([]);
    setCsvFile(null);
    setCsvPlan(null);
    setCsvResult(null);
    setCsvMessage('');
  }, []);

  const closeSecurityModal = useCallback(() => {
    setActiveModal(null);
    setModalError('');
    setModalBusy(false);
    resetCsvSelection();
    setCsvExporting(false);
    setCsvImporting(false);
    if (csvFileInput.current) csvFileInput.current.value = '';
  }, [resetCsvSelection]);

  const loadBackups = useCallback(async () => {
    setModalBusy(true);
    setModalError('');
    try {
      setBackupList(await invokeCommand('list_vault_backups'));
    } catch (err) {
      setModalError(String(err));
    }
    setModalBusy(false);
  }, []);

  const openSecurityModal = useCallback((value) => {
    setModalError('');
    setActiveModal(value);
    if (value === 'backup') {
      (async () => {
        await loadBackups();
        try {
          setBackupDir(await invokeCommand('get_backup_dir'));
        } catch {
          // The folder row keeps what it showed before.
        }
      })();
    } else if (value === 'csv') {
      resetCsvSelection();
    }
  }, [loadBackups, resetCsvSelection]);

  const setAutoLock = useCallback((minutes) => {
    minutesRef.current = minutes;
    setAutoLockMinutes(minutes);
    showToast(`自动锁定已设为 ${minutes} 分钟`);
    closeSecurityModal();
    armIdleTimer();
  }, [showToast, closeSecurityModal, armIdleTimer]);

  // ---- entering and leaving the vault ----
  const enterVault = useCallback((title, list) => {
    const entries = Array.isArray(list) ? list : [];
    setEntryList(entries);
    setGroupOrder(orderGroups(entries, parseGroupClicks(readPref(GROUP_CLICKS_KEY))));
    setSuccessTitle(title);
    goScreen('success');
    clearTimeout(successTimer.current);
    successTimer.current = setTimeout(() => {
      successTimer.current = null;
      goScreen('vault');
      setVaultTab('pool');
      armIdleTimer();
    }, SUCCESS_MS);
  }, [goScreen, armIdleTimer]);

  const lockNow = useCallback(async (automatic) => {
    vaultSession.current += 1;
    try {
      await invokeCommand('lock_vault');
    } catch {
      // The page locks whatever the backend says.
    }
    cancelIdleTimer();
    closeSecurityModal();
    closeCard();
    setUnlockPassword('');
    setShowMasterPassword(false);
    goScreen('lock');
    if (automatic) showToast('保管库已因自动锁定而关闭');
  }, [cancelIdleTimer, closeSecurityModal, closeCard, goScreen, showToast]);

  // ---- security modals ----
  const changeMasterPassword = async () => {
    if (changeCurrent.trim() === '') {
      setModalError('请输入当前主密码');
      return;
    }
    if (changeNew.length < MIN_MASTER_LENGTH) {
      setModalError('新主密码至少需要 8 位');
      return;
    }
    if (changeNew !== changeConfirm) {
      setModalError('两次输入的新主密码不一致');
      return;
    }
    setModalBusy(true);
    setModalError('');
    try {
      await invokeCommand('change_master_password', { currentPassword: changeCurrent, newPassword: changeNew });
      setChangeCurrent('');
      setChangeNew('');
      setChangeConfirm('');
      closeSecurityModal();
      showToast('主密码已更新');
    } catch (err) {
      setModalError(String(err));
    }
    setModalBusy(false);
  };

  const exportBackup = async () => {
    setModalBusy(true);
    setModalError('');
    let path;
    try {
      path = await invokeCommand('export_vault_backup');
    } catch (err) {
      setModalError(String(err));
      setModalBusy(false);
      return;
    }
    await loadBackups();
    try {
      await revealInFolder(path);
    } catch {
      // The copy is made; not finding a file manager changes nothing.
    }
    showToast('已导出保管库备份');
    setModalBusy(false);
  };

  const restoreBackup = async (path) => {
    setModalBusy(true);
    setModalError('');
    try {
      await invokeCommand('restore_vault_backup', { backupPath: path });
    } catch (err) {
      setModalError(String(err));
      setModalBusy(false);
      return;
    }
    closeSecurityModal();
    await lockNow(false);
    showToast('备份已恢复，请重新解锁');
  };

  const resetVault = async () => {
    if (resetConfirmText.trim().toUpperCase() !== RESET_WORD) {
      setModalError('请输入 RESET 以确认重置');
      return;
    }
    setModalBusy(true);
    setModalError('');
    try {
      await invokeCommand('reset_vault');
      vaultSession.current += 1;
      setEntryList([]);
      setSetupMode(true);
      setUnlockPassword('');
      setSetupPassword('');
      setSetupConfirm('');
      setResetConfirmText('');
      closeSecurityModal();
      goScreen('lock');
      cancelIdleTimer();
      showToast('保管库已重置');
    } catch (err) {
      setModalError(String(err));
    }
    setModalBusy(false);
  };

  // ---- CSV export and import ----
  const toggleCsvGroup = (name) => {
    setCsvGroups((chosen) => (chosen.includes(name) ? chosen.filter((g) => g !== name) : [...chosen, name]));
  };

  const exportCsv = async () => {
    setCsvExporting(true);
    setCsvMessage('');
    try {
      const content = BOM + buildCsvExport(entryList, csvGroups);
      const fileName = csvExportFileName(csvGroups, Date.now() / 1000);
      if (HAS_BRIDGE) {
        const path = await saveFileDialog({ defaultPath: fileName, filters: CSV_FILTERS });
        if (path) {
          await invokeCommand('write_text_file', { path, content });
          setCsvMessage(`✓ 已导出：${path}`);
        }
      } else {
        downloadTextFile(content, fileName, 'text/csv;charset=utf-8');
        setCsvMessage('✓ 文件已下载（浏览器模式）');
      }
    } catch (err) {
      setCsvMessage(`导出失败：${String(err)}`);
    }
    setCsvExporting(false);
  };

  const chooseCsvFile = async (files) => {
    const file = files?.[0];
    if (!file) return;
    csvChoice.current += 1;
    const choice = csvChoice.current;
    const entries = entryList;
    setCsvFile(file);
    setCsvResult(null);
    let text;
    try {
      text = decodeCsvBytes(await file.arrayBuffer());
    } catch {
      // An unreadable file leaves the earlier preview, if any, as it was.
      return;
    }
    if (csvChoice.current === choice) setCsvPlan(planCsvImport(text, entries));
  };

  const clearCsvFileInput = () => {
    if (csvFileInput.current) csvFileInput.current.value = '';
  };

  const importCsv = async () => {
    const rows = csvPlan?.toImport ?? [];
    if (rows.length === 0 || csvImporting) return;
    const session = vaultSession.current;
    setCsvImporting(true);
    let success = 0;
    const failed = [];
    // Added entries reach the list at most once a frame and at the end: redrawing the whole vault view
    // after every row cost several times the row's own save.
    let added = [];
    let frame = 0;
    const commitAdded = () => {
      cancelAnimationFrame(frame);
      frame = 0;
      const batch = added;
      added = [];
      // After a lock or reset the list belongs to another unlock.
      if (batch.length > 0 && vaultSession.current === session) setEntryList((list) => list.concat(batch));
    };
    for (let i = 0; i < rows.length; i += 1) {
      // Once the vault is locked or reset, the rest of this file must not go into whatever vault is
      // unlocked next.
      if (vaultSession.current !== session) {
        for (const row of rows.slice(i)) failed.push({ row, reason: CSV_NOT_SENT });
        break;
      }
      try {
        const saved = await invokeCommand('add_entry', { entry: buildImportEntry(rows[i]) });
        success += 1;
        added.push(saved);
        if (!frame) frame = requestAnimationFrame(commitAdded);
      } catch (err) {
        failed.push({ row: rows[i], reason: String(err) });
      }
    }
    commitAdded();
    setCsvResult({ success, failed });
    setCsvPlan(null);
    setCsvFile(null);
    clearCsvFileInput();
    setCsvImporting(false);
  };

  const continueCsvImport = () => {
    setCsvResult(null);
    setCsvFile(null);
    clearCsvFileInput();
  };

  // ---- lock screen actions ----
  const createVault = async () => {
    if (setupPassword.length < MIN_MASTER_LENGTH) {
      setSetupError('主密码至少需要 8 位');
      return;
    }
    if (setupPassword !== setupConfirm) {
      setSetupError('两次输入的主密码不一致');
      return;
    }
    setCreatingVault(true);
    setSetupError('');
    try {
      const list = await invokeCommand('setup_vault', { password: setupPassword });
      setSetupMode(false);
      enterVault('保管库创建成功', list);
    } catch (err) {
      setSetupError(String(err));
    }
    setCreatingVault(false);
  };

  const unlockWithPassword = async () => {
    if (unlockPassword.trim() === '') {
      setUnlockError('请输入主密码');
      return;
    }
    setUnlocking(true);
    setUnlockError('');
    try {
      const list = await invokeCommand('unlock_vault', { password: unlockPassword });
      failedRef.current = 0;
      setFailedUnlocks(0);
      enterVault('主密码验证成功', list);
    } catch (err) {
      // Counted through the reference so answers that arrive together each count.
      failedRef.current += 1;
      const n = failedRef.current;
      setFailedUnlocks(n);
      setUnlockError(n >= 3 ? `已失败 ${n} 次，建议改用生物识别演示入口` : String(err));
    }
    setUnlocking(false);
  };

  const bioUnlock = async () => {
    if (unlockPassword.trim() === '') {
      setUnlockError('请先输入主密码，再进入生物识别演示');
      goScreen('lock');
      return;
    }
    setBioScanning(true);
    let list;
    try {
      list = await invokeCommand('unlock_vault', { password: unlockPassword });
    } catch (err) {
      setBioScanning(false);
      setBioStatus('识别失败，请返回后重试');
      setUnlockError(String(err));
      return;
    }
    setTimeout(() => {
      if (!alive.current) return;
      setBioScanning(false);
      setBioStatus(BIO_IDLE_STATUS);
      latest.current.enterVault('生物识别通过', list);
    }, BIO_WAIT_MS);
  };

  // ---- title bar ----
  const cycleWindowSize = async () => {
    const next = nextSize(windowSize);
    const preset = WINDOW_SIZE_PRESETS[next];
    try {
      if (preset) {
        await windowOps.unmaximize();
        await windowOps.setSize(preset.width, preset.height);
        await windowOps.center();
      } else {
        await windowOps.maximize();
      }
    } catch {
      // The preset stays as it was; nothing is shown.
      return;
    }
    writePref(WIN_SIZE_KEY, next);
    setWindowSize(next);
  };

  const cycleFontScale = () => {
    const next = nextSize(fontScale);
    writePref(FONT_SCALE_KEY, next);
    setFontScale(next);
  };

  const dragWindow = (event) => {
    if (event.target.closest?.('button, input, textarea')) return;
    windowOps.startDragging().catch(() => {});
  };

  // ---- pool and detail card actions ----
  const selectGroup = (name) => {
    setActiveGroup(name);
    if (name === ALL_GROUPS) return;
    const next = countGroupClick(groupClicks, name);
    setGroupClicks(next);
    writePref(GROUP_CLICKS_KEY, JSON.stringify(next));
  };

  // Stable, so the memoised row cards are not redrawn on every keystroke in the search field.
  const openCard = useCallback((entry) => setSelectedEntry(entry), []);

  const deleteEntry = async () => {
    const entry = selectedEntry;
    if (!entry) return;
    setDeletingEntry(true);
    try {
      await invokeCommand('delete_entry', { id: entry.id });
      setEntryList((list) => list.filter((e) => e.id !== entry.id));
      closeCard();
      showToast('条目已删除');
    } catch (err) {
      showToast(String(err));
    }
    setDeletingEntry(false);
  };

  // ---- entry form actions ----
  const typeSite = (text) => {
    setFormSite(text);
    const brand = detectBrand(text);
    setSiteTip(brand ? BRAND_TIPS[brand] : '');
  };

  const typePassword = (text) => {
    const password = text.trim();
    setFormPassword(password || PASSWORD_PLACEHOLDER);
    if (password) setFormRarity(tierForScore(scorePassword(password)));
  };

  const generatePassword = async () => {
    try {
      const password = await invokeCommand('generate_password');
      setFormPassword(password);
      setFormRarity(tierForScore(scorePassword(password)));
      showToast('已生成新密码');
    } catch (err) {
      showToast(String(err));
    }
  };

  const editEntry = (entry) => {
    setEditingId(entry.id);
    typeSite(entry.domain || entry.name);
    setFormUser(entry.user);
    setFormGroup(entry.group ?? '');
    setFormNote(entry.note ?? '');
    setFormRarity(entry.rarity);
    setFormPassword(entry.pass);
    setVaultTab('add');
    formToTop.current = true;
    closeCard();
  };

  const saveEntry = async () => {
    if (formSite.trim() === '' || formUser.trim() === '') {
      showToast('请先填写站点和账号');
      return;
    }
    const password = formPasswordValue(formPassword);
    if (password === '') {
      showToast('请先生成或填写密码');
      return;
    }
    setSavingEntry(true);
    const entry = buildEntry(formSite, formUser, password, formGroup, formNote, formRarity);
    try {
      if (editingId !== null) {
        const saved = await invokeCommand('update_entry', { id: editingId, entry });
        setEntryList((list) => list.map((e) => (e.id === saved.id ? saved : e)));
        openCard(saved);
        showToast('条目已更新');
      } else {
        const saved = await invokeCommand('add_entry', { entry });
        setEntryList((list) => [saved, ...list]);
        showToast('条目已加入密码库');
      }
      clearForm();
      setVaultTab('pool');
    } catch (err) {
      showToast(String(err));
    }
    setSavingEntry(false);
  };

  // ---- vault view keys ----
  const onVaultKeyDown = (event) => {
    if (!isPlainEnter(event)) return;
    const tag = event.target.tagName;
    if (tag === 'TEXTAREA') return;
    if (tag === 'BUTTON') {
      // Buttons in the vault view are pressed with the space bar or the mouse.
      event.preventDefault();
      return;
    }
    if (vaultTab === 'add' && !savingEntry) {
      event.preventDefault();
      saveEntry();
    }
  };

  const showTab = (tab) => {
    if (tab === 'add') clearForm();
    setVaultTab(tab);
  };

  // ---- effects ----
  useLayoutEffect(() => {
    latest.current = { lockNow, enterVault, closeSecurityModal, closeCard, activeModal, selectedEntry };
  });

  useLayoutEffect(() => {
    if (formToTop.current && vaultTab === 'add') {
      formToTop.current = false;
      addTabPanel.current.scrollTop = 0;
    }
  });

  useEffect(() => {
    writePref(AUTO_LOCK_KEY, String(autoLockMinutes));
  }, [autoLockMinutes]);

  useEffect(() => {
    alive.current = true;
    let current = true;
    invokeCommand('vault_exists').then(
      (exists) => { if (current) setSetupMode(!exists); },
      () => { if (current) setSetupMode(false); },
    );
    return () => {
      current = false;
      alive.current = false;
      clearTimeout(idleTimer.current);
      clearTimeout(toastTimer.current);
      clearTimeout(successTimer.current);
      clearTimeout(clipboardTimer.current);
      idleTimer.current = null;
      toastTimer.current = null;
      successTimer.current = null;
      clipboardTimer.current = null;
    };
  }, []);

  useEffect(() => {
    const onKey = (event) => {
      const s = latest.current;
      if (event.key === 'Escape') {
        if (s.activeModal) s.closeSecurityModal();
        else if (s.selectedEntry) s.closeCard();
        else if (screenRef.current === 'bio') goScreen('lock');
        return;
      }
      if (isLockShortcut(event) && screenRef.current === 'vault') {
        event.preventDefault();
        s.lockNow(false);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [goScreen]);

  useEffect(() => {
    const onActivity = () => armIdleTimer();
    const kinds = ['mousemove', 'keydown', 'mousedown'];
    for (const k of kinds) window.addEventListener(k, onActivity);
    return () => {
      for (const k of kinds) window.removeEventListener(k, onActivity);
    };
  }, [armIdleTimer]);

  // ---- derived values ----
  const pills = useMemo(() => groupPills(entryList, groupOrder), [entryList, groupOrder]);
  const shownEntries = useMemo(
    () => visibleEntries(entryList, activeGroup, searchText),
    [entryList, activeGroup, searchText],
  );
  const suggestions = useMemo(() => groupSuggestions(pills.slice(1), formGroup), [pills, formGroup]);
  const formScore = scorePassword(formPasswordValue(formPassword));
  // Only the health tab shows the report: the other tabs must not pay for it on every change of the list.
  const health = useMemo(() => (vaultTab === 'health' ? healthReport(entryList) : null), [vaultTab, entryList]);

  return (
    <div className={`app fz-${fontScale}`}>
      <Decoration />
      <TitleBar
        windowSize={windowSize}
        fontScale={fontScale}
        onDrag={dragWindow}
        onCycleSize={cycleWindowSize}
        onCycleFont={cycleFontScale}
        onMinimize={() => windowOps.minimize().catch(() => {})}
        onClose={() => windowOps.close().catch(() => {})}
      />
      <LockScreen
        hidden={screen !== 'lock'}
        setupMode={setupMode}
        showMasterPassword={showMasterPassword}
        onToggleShow={() => setShowMasterPassword((v) => !v)}
        setupPassword={setupPassword}
        setSetupPassword={setSetupPassword}
        setupConfirm={setupConfirm}
        setSetupConfirm={setSetupConfirm}
        setupError={setupError}
        creatingVault={creatingVault}
        onCreate={createVault}
        unlockPassword={unlockPassword}
        setUnlockPassword={setUnlockPassword}
        unlockError={unlockError}
        unlocking={unlocking}
        onUnlock={unlockWithPassword}
        onBio={() => goScreen('bio')}
      />
      <BioScreen
        hidden={screen !== 'bio'}
        scanning={bioScanning}
        status={bioStatus}
        onScan={bioUnlock}
        onBack={() => goScreen('lock')}
      />
      <SuccessScreen hidden={screen !== 'success'} title={successTitle} />
      <div className="vault-layout" style={screen === 'vault' ? undefined : { display: 'none' }}
        onKeyDown={onVaultKeyDown}>
        <VaultTopBar vaultTab={vaultTab} onTab={showTab} onOpenModal={openSecurityModal}
          onLock={() => lockNow(false)} />
        <div className={vaultTab === 'pool' ? 'tab-panel pool-tab active' : 'tab-panel pool-tab'}>
          <PoolTab entries={shownEntries} pills={pills} activeGroup={activeGroup} searchText={searchText}
            selectedId={selectedEntry?.id} onSearch={setSearchText} onSelectGroup={selectGroup}
            onOpenCard={openCard} onCopy={copyToClipboard} onAdd={() => showTab('add')} />
        </div>
        <div className={vaultTab === 'health' ? 'tab-panel health-tab active' : 'tab-panel health-tab'}>
          {/* Not while locked: the tab stays chosen across a lock, and the next unlock's new list would
              redraw the hidden lists, only to drop them when the pool is shown. */}
          <HealthTab active={screen === 'vault' && vaultTab === 'health'} report={health} onEdit={editEntry} />
        </div>
        <div ref={addTabPanel} className={vaultTab === 'add' ? 'tab-panel add-tab active' : 'tab-panel add-tab'}>
          <AddTab editing={editingId !== null} site={formSite} user={formUser} password={formPassword}
            group={formGroup} note={formNote} rarity={formRarity} siteTip={siteTip} score={formScore}
            saving={savingEntry} suggestions={suggestions} suggestOpen={groupSuggestOpen}
            onSite={typeSite} onUser={setFormUser} onPassword={typePassword} onGenerate={generatePassword}
            onGroup={setFormGroup} onGroupFocus={() => setGroupSuggestOpen(true)}
            onGroupBlur={() => setTimeout(() => setGroupSuggestOpen(false), 150)}
            onPickGroup={(name) => { setFormGroup(name); setGroupSuggestOpen(false); }}
            onNote={setFormNote} onRarity={setFormRarity}
            onCancel={() => { clearForm(); setVaultTab('pool'); }} onSave={saveEntry} />
        </div>
      </div>
      {selectedEntry && (
        <div className="modal-backdrop card-backdrop" onClick={closeCard}>
          <DetailCard entry={selectedEntry} passwordShown={cardPasswordShown} confirmingDelete={confirmingDelete}
            deleting={deletingEntry} onClose={closeCard} onTogglePassword={() => setCardPasswordShown((v) => !v)}
            onCopy={copyToClipboard} onEdit={editEntry} onAskDelete={() => setConfirmingDelete(true)}
            onDelete={deleteEntry} />
        </div>
      )}
      {activeModal && (
        <div className="modal-backdrop" onClick={closeSecurityModal}>
          <div className={activeModal === 'csv' ? 'security-modal csv-modal' : 'security-modal'}
            onClick={(event) => event.stopPropagation()}>
            {activeModal === 'change' && (
              <ChangeMasterModal current={changeCurrent} next={changeNew} confirm={changeConfirm}
                onCurrent={setChangeCurrent} onNext={setChangeNew} onConfirm={setChangeConfirm}
                error={modalError} busy={modalBusy} onSubmit={changeMasterPassword} onCancel={closeSecurityModal} />
            )}
            {activeModal === 'backup' && (
              <BackupModal dir={backupDir} list={backupList} error={modalError} busy={modalBusy}
                onExport={exportBackup} onRestore={restoreBackup} onClose={closeSecurityModal} />
            )}
            {activeModal === 'autoLock' && (
              <AutoLockModal minutes={autoLockMinutes} onChoose={setAutoLock} onClose={closeSecurityModal} />
            )}
            {activeModal === 'reset' && (
              <ResetModal text={resetConfirmText} onText={setResetConfirmText} error={modalError} busy={modalBusy}
                onSubmit={resetVault} onCancel={closeSecurityModal} />
            )}
            {activeModal === 'csv' && (
              <CsvModal groups={exportableGroups(pills, entryList)} chosen={csvGroups} onToggleGroup={toggleCsvGroup}
                canExport={entryList.length > 0} exporting={csvExporting} message={csvMessage} onExport={exportCsv}
                fileInput={csvFileInput} file={csvFile} onChooseFile={chooseCsvFile} plan={csvPlan} result={csvResult}
                importing={csvImporting} onImport={importCsv} onContinue={continueCsvImport}
                onClose={closeSecurityModal} />
            )}
          </div>
        </div>
      )}
      <Toast state={toastState} onFaded={emptyToast} />
    </div>
  );
}
